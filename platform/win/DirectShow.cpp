// The filter graph and the built-in video renderer module "kemravid.ax"
// over FFmpeg's libraries (see DirectShow.h), loaded when the class is
// first asked for (FfmpegLoader.h), never linked. A graph reads its file
// twice, each through an input of its own: one for the picture, decoded on
// the calling thread as its position asks, and one for the sound, decoded
// as the output device's voice becomes due (under the device's lock, so on
// the thread that moves the fake clock in tests).
#include "platform/win/DirectShow.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<bool> gRendererAbsent{false};
std::atomic<uint16_t> gImageBits{32};
std::atomic<bool> gImageMasks{false};
std::atomic<int> gAlive{0};

}  // namespace

void SetVideoRendererAbsent(bool absent) { gRendererAbsent = absent; }
void SetDirectShowImageFormat(uint16_t bits, bool masks) {
  gImageBits = bits;
  gImageMasks = masks;
}
void ResetDirectShow() {
  gRendererAbsent = false;
  gImageBits = 32;
  gImageMasks = false;
}
int DirectShowObjectsAlive() { return gAlive; }

}  // namespace platform

#if !KEMRA_DIRECTSHOW

namespace platform {

bool DirectShowBuilt() { return false; }
void (*VideoRendererExport(const char*))() { return nullptr; }
bool VideoRendererPresent() { return false; }
HRESULT DirectShowClassObject(REFCLSID, REFIID, void** out) {
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}
const char* DirectShowLoadFailure() { return ""; }

}  // namespace platform

#else

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/win/FfmpegLoader.h"
#include "platform/win/Gdi.h"

namespace platform {
namespace {

// Private interfaces by which the graph finds its own pins and renderers
// among the objects it is handed.
constexpr GUID kIidShowPin = {0x6B656D72, 0x6100, 0x4453, {0x68, 0x6F, 0x77, 0x50, 0x69, 0x6E, 0x00, 0x01}};
constexpr GUID kIidShowRenderer = {
    0x6B656D72, 0x6100, 0x4453, {0x68, 0x6F, 0x77, 0x52, 0x65, 0x6E, 0x00, 0x01}};

// Pictures larger than this are refused (the image must fit a 32-bit size).
constexpr int64_t kMaxVideoSide = 8192;
constexpr int64_t kMaxVideoPixels = int64_t{4096} * 4096;
// Within this many seconds ahead, a frame is reached by decoding on rather
// than by seeking.
constexpr double kDecodeAheadSeconds = 2.0;
// The sound rates played: a file may claim any.
constexpr int kAudioLowestRate = 100;
constexpr int kAudioHighestRate = 200000;
// Frames closer than this to a time count as at it.
constexpr double kTimeSlack = 1e-6;

// FFmpeg's functions. Only a graph's code calls them, and no graph is made
// before the libraries loaded (DirectShowClassObject).
const FfmpegCalls& Ffmpeg() { return *LoadFfmpeg(); }

// ---- reading a file ----------------------------------------------------------

// A file opened for the demuxer through our own reads, so that no name is
// taken as a protocol and the demuxer opens no other file or address.
class MediaInput {
 public:
  MediaInput() = default;
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;
  ~MediaInput() {
    if (format) Ffmpeg().avformat_close_input(&format);
    if (io_) {
      Ffmpeg().av_freep(&io_->buffer);
      Ffmpeg().avio_context_free(&io_);
    }
    if (file_) fclose(file_);
  }

  // Opens and probes the file at a Linux path.
  bool Open(const std::string& hostPath) {
    file_ = fopen(hostPath.c_str(), "rb");
    if (!file_) return false;
    constexpr int kBufferBytes = 64 * 1024;
    auto* buffer = static_cast<uint8_t*>(Ffmpeg().av_malloc(kBufferBytes));
    if (!buffer) return false;
    io_ = Ffmpeg().avio_alloc_context(buffer, kBufferBytes, 0, file_, &ReadFile, nullptr, &SeekFile);
    if (!io_) {
      Ffmpeg().av_free(buffer);
      return false;
    }
    AVFormatContext* f = Ffmpeg().avformat_alloc_context();
    if (!f) return false;
    f->pb = io_;
    f->flags |= AVFMT_FLAG_CUSTOM_IO;
    f->io_open = &RefuseOpen;
    if (Ffmpeg().avformat_open_input(&f, nullptr, nullptr, nullptr) < 0) return false;  // f freed
    format = f;
    return Ffmpeg().avformat_find_stream_info(format, nullptr) >= 0;
  }

  AVFormatContext* format = nullptr;

 private:
  static int ReadFile(void* opaque, uint8_t* buffer, int size) {
    const size_t n = fread(buffer, 1, static_cast<size_t>(size), static_cast<FILE*>(opaque));
    return n == 0 ? AVERROR_EOF : static_cast<int>(n);
  }
  static int64_t SeekFile(void* opaque, int64_t offset, int whence) {
    FILE* f = static_cast<FILE*>(opaque);
    if (whence & AVSEEK_SIZE) {
      const long at = ftell(f);
      if (at < 0 || fseek(f, 0, SEEK_END) != 0) return -1;
      const long size = ftell(f);
      fseek(f, at, SEEK_SET);
      return size;
    }
    whence &= ~AVSEEK_FORCE;
    if (fseeko(f, offset, whence) != 0) return -1;
    return ftello(f);
  }
  static int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
  }

  FILE* file_ = nullptr;
  AVIOContext* io_ = nullptr;
};

// One stream of a file decoded frame by frame.
class StreamDecoder {
 public:
  StreamDecoder() = default;
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;
  ~StreamDecoder() {
    Ffmpeg().av_packet_free(&packet_);
    Ffmpeg().avcodec_free_context(&codec_);
  }

  // Opens the file's best stream of the type and its decoder.
  bool Open(const std::string& hostPath, AVMediaType type) {
    if (!input_.Open(hostPath)) return false;
    const AVCodec* decoder = nullptr;
    stream_ = Ffmpeg().av_find_best_stream(input_.format, type, -1, -1, &decoder, 0);
    if (stream_ < 0 || !decoder) return false;
    AVStream* s = input_.format->streams[stream_];
    codec_ = Ffmpeg().avcodec_alloc_context3(decoder);
    packet_ = Ffmpeg().av_packet_alloc();
    if (!codec_ || !packet_ || Ffmpeg().avcodec_parameters_to_context(codec_, s->codecpar) < 0) return false;
    codec_->thread_count = 1;  // everything on the calling thread
    if (Ffmpeg().avcodec_open2(codec_, decoder, nullptr) < 0) return false;
    timeBase_ = av_q2d(s->time_base);
    if (!(timeBase_ > 0) || !std::isfinite(timeBase_)) timeBase_ = 1.0 / AV_TIME_BASE;
    startTs_ = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
    return true;
  }

  AVStream* Stream() const { return input_.format->streams[stream_]; }
  AVCodecContext* Codec() const { return codec_; }

  // The stream's length in seconds: its own, else the file's; 0 unknown.
  double Duration() const {
    const AVStream* s = Stream();
    double d = 0;
    if (s->duration != AV_NOPTS_VALUE && s->duration > 0) d = static_cast<double>(s->duration) * timeBase_;
    if (!(d > 0) && input_.format->duration != AV_NOPTS_VALUE && input_.format->duration > 0)
      d = static_cast<double>(input_.format->duration) / AV_TIME_BASE;
    return std::isfinite(d) && d > 0 && d < 1e9 ? d : 0;
  }

  // The next frame, its time and its length in seconds (0 when unknown);
  // false at the end (or when the data cannot be decoded further).
  bool Next(AVFrame* frame, double* seconds, double* lengthOut = nullptr) {
    while (!ended_) {
      const int r = Ffmpeg().avcodec_receive_frame(codec_, frame);
      if (r == 0) {
        int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) ts = frame->pts;
        double t = ts != AV_NOPTS_VALUE ? static_cast<double>(ts - startTs_) * timeBase_ : nextGuess_;
        if (!std::isfinite(t)) t = nextGuess_;
        double length = frame->pkt_duration > 0 ? static_cast<double>(frame->pkt_duration) * timeBase_ : 0;
        if (!(length > 0) && codec_->codec_type == AVMEDIA_TYPE_AUDIO && frame->sample_rate > 0)
          length = static_cast<double>(frame->nb_samples) / frame->sample_rate;
        if (!(length > 0) || !std::isfinite(length)) length = 0;
        nextGuess_ = t + length;
        *seconds = t;
        if (lengthOut) *lengthOut = length;
        return true;
      }
      if (r != AVERROR(EAGAIN) || flushed_) {
        ended_ = true;
        break;
      }
      const int read = Ffmpeg().av_read_frame(input_.format, packet_);
      if (read < 0) {
        Ffmpeg().avcodec_send_packet(codec_, nullptr);  // drain what the decoder holds
        flushed_ = true;
        continue;
      }
      if (packet_->stream_index == stream_)
        Ffmpeg().avcodec_send_packet(codec_, packet_);  // a bad packet is skipped
      Ffmpeg().av_packet_unref(packet_);
    }
    return false;
  }

  // The time of the last key frame at or before `seconds` by the file's
  // index; NaN when the index does not tell.
  double KeyFrameBefore(double seconds) const {
    AVStream* s = Stream();
    const double units = seconds / timeBase_ + kTimeSlack;
    if (!(units > -4.0e18 && units < 4.0e18)) return NAN;
    const int i =
        Ffmpeg().av_index_search_timestamp(s, startTs_ + static_cast<int64_t>(units), AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* e = i >= 0 ? Ffmpeg().avformat_index_get_entry(s, i) : nullptr;
    return e ? static_cast<double>(e->timestamp - startTs_) * timeBase_ : NAN;
  }

  // Goes to the last key frame at or before `seconds` (else the start).
  void Seek(double seconds) {
    const double units = seconds / timeBase_ + kTimeSlack;  // 0.3 s is 3 tenths, not 2.999…
    const int64_t ts = startTs_ + (units > 0 ? static_cast<int64_t>(std::min(units, 4.0e18)) : 0);
    if (Ffmpeg().av_seek_frame(input_.format, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        Ffmpeg().avformat_seek_file(input_.format, stream_, INT64_MIN, ts, ts, 0) < 0)
      Ffmpeg().avformat_seek_file(input_.format, -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE);
    Ffmpeg().avcodec_flush_buffers(codec_);
    ended_ = flushed_ = false;
    nextGuess_ = 0;
  }

 private:
  MediaInput input_;
  int stream_ = -1;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  double timeBase_ = 0;
  int64_t startTs_ = 0;
  double nextGuess_ = 0;
  bool ended_ = false, flushed_ = false;
};

// ---- pictures ----------------------------------------------------------------------

// The picture stream: the frame shown at a time, converted to the image
// formats GetCurrentImage answers.
class VideoTrack {
 public:
  ~VideoTrack() {
    Ffmpeg().av_frame_free(&current_);
    Ffmpeg().av_frame_free(&next_);
    Ffmpeg().sws_freeContext(scale_);
  }

  bool Open(const std::string& hostPath) {
    if (!decoder_.Open(hostPath, AVMEDIA_TYPE_VIDEO)) return false;
    const AVCodecParameters* p = decoder_.Stream()->codecpar;
    width_ = p->width;
    height_ = p->height;
    if (width_ <= 0 || height_ <= 0 || width_ > kMaxVideoSide || height_ > kMaxVideoSide ||
        int64_t{width_} * height_ > kMaxVideoPixels)
      return false;
    current_ = Ffmpeg().av_frame_alloc();
    next_ = Ffmpeg().av_frame_alloc();
    if (!current_ || !next_) return false;
    Restart(0);
    return haveCurrent_;  // a stream without a decodable frame is none
  }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  double Duration() const { return decoder_.Duration(); }

  // The frame shown at `seconds`: the last whose time is not after it (the
  // first when none is); null when none decodes. A later frame is reached
  // by decoding on from the current one unless a key frame lies between
  // them (then by seeking); the next frame is decoded only when the
  // current one's length does not show that it still covers the time.
  const AVFrame* FrameAt(double seconds) {
    const bool behind = haveCurrent_ && seconds + kTimeSlack < currentTime_ && !atStart_;
    if (!haveCurrent_ || behind || SeekIsShorter(seconds)) Restart(seconds);
    while (haveCurrent_) {
      if (currentLength_ > 0 && seconds + kTimeSlack < currentTime_ + currentLength_) break;
      if (!haveNext_ && !nextTried_) {
        haveNext_ = decoder_.Next(next_, &nextTime_, &nextLength_);
        nextTried_ = true;
      }
      if (!haveNext_ || nextTime_ > seconds + kTimeSlack) break;
      std::swap(current_, next_);
      currentTime_ = nextTime_;
      currentLength_ = nextLength_;
      atStart_ = false;
      haveNext_ = nextTried_ = false;
      ++serial_;
    }
    return haveCurrent_ ? current_ : nullptr;
  }
  // Changes whenever FrameAt moves to another frame.
  uint64_t Serial() const { return serial_; }

  // Converts a frame to rows of pixels of the track's size: `format` one of
  // sws's packed RGB formats, rows from the top, `stride` bytes apart.
  bool Convert(const AVFrame* frame, AVPixelFormat format, uint8_t* pixels, int stride) {
    if (frame->width <= 0 || frame->height <= 0 || frame->format < 0) return false;
    scale_ = Ffmpeg().sws_getCachedContext(scale_, frame->width, frame->height,
                                           static_cast<AVPixelFormat>(frame->format), width_, height_, format,
                                           SWS_POINT, nullptr, nullptr, nullptr);
    if (!scale_) return false;
    uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    return Ffmpeg().sws_scale(scale_, frame->data, frame->linesize, 0, frame->height, planes, strides) ==
           height_;
  }

 private:
  // Whether a time ahead is reached sooner by seeking: a key frame lies
  // after the current frame and not after the time (or, without an index,
  // the time is far ahead).
  bool SeekIsShorter(double seconds) const {
    if (!haveCurrent_ || seconds <= currentTime_ + kTimeSlack) return false;
    if (haveNext_ && nextTime_ > seconds + kTimeSlack) return false;
    const double key = decoder_.KeyFrameBefore(seconds);
    if (std::isnan(key)) return seconds - currentTime_ > kDecodeAheadSeconds;
    return key > currentTime_ + kTimeSlack;
  }

  void Restart(double seconds) {
    decoder_.Seek(seconds);
    haveCurrent_ = decoder_.Next(current_, &currentTime_, &currentLength_);
    haveNext_ = nextTried_ = false;
    // Landing after the time sought means no frame lies before it.
    atStart_ = haveCurrent_ && currentTime_ > seconds + kTimeSlack;
    ++serial_;
  }

  StreamDecoder decoder_;
  int32_t width_ = 0, height_ = 0;
  AVFrame* current_ = nullptr;
  AVFrame* next_ = nullptr;
  double currentTime_ = 0, nextTime_ = 0;
  double currentLength_ = 0, nextLength_ = 0;
  bool haveCurrent_ = false, haveNext_ = false, nextTried_ = false, atStart_ = false;
  uint64_t serial_ = 0;
  SwsContext* scale_ = nullptr;
};

// The 16 colours of the VGA palette (0x00RRGGBB).
constexpr uint32_t kVgaPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                      0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                      0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

uint32_t Palette332(uint32_t index) {
  const uint32_t r = ((index >> 5) & 7) * 255 / 7 + (((index >> 5) & 7) * 255 % 7 >= 4 ? 1 : 0);
  const uint32_t g = ((index >> 2) & 7) * 255 / 7 + (((index >> 2) & 7) * 255 % 7 >= 4 ? 1 : 0);
  const uint32_t b = (index & 3) * 85;
  return r << 16 | g << 8 | b;
}

uint8_t Nearest332(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>(((r * 7 + 127) / 255) << 5 | ((g * 7 + 127) / 255) << 2 |
                              ((b * 3 + 127) / 255));
}

uint8_t NearestVga(uint8_t r, uint8_t g, uint8_t b) {
  uint8_t best = 0;
  int32_t bestDistance = INT32_MAX;
  for (uint8_t i = 0; i < 16; ++i) {
    const int32_t dr = r - static_cast<int32_t>(kVgaPalette[i] >> 16 & 0xFF);
    const int32_t dg = g - static_cast<int32_t>(kVgaPalette[i] >> 8 & 0xFF);
    const int32_t db = b - static_cast<int32_t>(kVgaPalette[i] & 0xFF);
    const int32_t d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// How an image of the current depth is laid out.
struct ImageLayout {
  uint16_t bits;
  uint32_t compression;
  uint32_t colours;  // palette entries
  uint32_t masks;    // colour masks after the header
  int64_t rowBytes;
  int64_t total;  // header, table and pixels
};

ImageLayout LayoutOf(int32_t width, int32_t height) {
  ImageLayout l{};
  l.bits = gImageBits;
  if (l.bits != 4 && l.bits != 8 && l.bits != 16 && l.bits != 24 && l.bits != 32) l.bits = 32;
  const bool masks = gImageMasks && (l.bits == 16 || l.bits == 32);
  l.compression = masks ? BI_BITFIELDS : BI_RGB;
  l.colours = l.bits == 8 ? 256 : l.bits == 4 ? 16 : 0;
  l.masks = masks ? 3 : 0;
  l.rowBytes = (int64_t{width} * l.bits + 31) / 32 * 4;
  l.total = int64_t{sizeof(BITMAPINFOHEADER)} + 4 * (l.colours + l.masks) + l.rowBytes * height;
  return l;
}

// ---- sound -----------------------------------------------------------------------------

// The sound stream as 16-bit PCM of at most two channels.
class AudioTrack {
 public:
  ~AudioTrack() {
    Ffmpeg().av_channel_layout_uninit(&inLayout_);
    Ffmpeg().av_frame_free(&frame_);
    Ffmpeg().swr_free(&resample_);
  }

  bool Open(const std::string& hostPath) {
    if (!decoder_.Open(hostPath, AVMEDIA_TYPE_AUDIO)) return false;
    const AVCodecContext* c = decoder_.Codec();
    const int channels = c->ch_layout.nb_channels;
    if (channels <= 0 || c->sample_rate <= 0) return false;
    format_.wFormatTag = WAVE_FORMAT_PCM;
    format_.nChannels = static_cast<uint16_t>(std::min(channels, 2));
    format_.nSamplesPerSec = c->sample_rate >= kAudioLowestRate && c->sample_rate <= kAudioHighestRate
                                 ? static_cast<uint32_t>(c->sample_rate)
                                 : kAudioMixRate;
    format_.wBitsPerSample = 16;
    format_.nBlockAlign = static_cast<uint16_t>(format_.nChannels * 2);
    format_.nAvgBytesPerSec = format_.nSamplesPerSec * format_.nBlockAlign;
    frame_ = Ffmpeg().av_frame_alloc();
    if (!frame_) return false;
    SeekTo(0);
    Fill(format_.nBlockAlign);
    return Available() > 0;  // a stream without decodable sound is none
  }

  const WAVEFORMATEX& Format() const { return format_; }
  double Duration() const { return decoder_.Duration(); }

  // Starts again from `seconds`.
  void SeekTo(double seconds) {
    decoder_.Seek(seconds);
    pcm_.clear();
    read_ = 0;
    skipUntil_ = seconds;
    ended_ = false;
    Ffmpeg().swr_free(&resample_);
  }

  // Decodes until `bytes` are ready or the sound ends.
  void Fill(size_t bytes) {
    while (Available() < bytes && !ended_) {
      double t = 0;
      if (!decoder_.Next(frame_, &t)) {
        ended_ = true;
        break;
      }
      Append(t);
    }
  }
  size_t Available() const { return pcm_.size() - read_; }
  bool Ended() const { return ended_ && Available() == 0; }

  // Takes up to `bytes` of the ready sound.
  size_t Take(size_t bytes, const uint8_t** data) {
    if (read_ > (1u << 20) && read_ * 2 > pcm_.size()) {
      pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(read_));
      read_ = 0;
    }
    const size_t n = std::min(bytes, Available());
    *data = pcm_.data() + read_;
    read_ += n;
    return n;
  }

 private:
  // Converts the decoded frame and appends it, less what lies before the
  // time sought.
  void Append(double frameTime) {
    if (frame_->nb_samples <= 0 || frame_->sample_rate <= 0 || frame_->ch_layout.nb_channels <= 0) return;
    // Sound at a rate no recording has (a file may claim any) stays silent:
    // converting from a few hertz builds the resampler's filters for
    // seconds.
    if (frame_->sample_rate < kAudioLowestRate || frame_->sample_rate > kAudioHighestRate) return;
    if (!resample_ || frame_->sample_rate != inRate_ || frame_->format != inFormat_ ||
        Ffmpeg().av_channel_layout_compare(&frame_->ch_layout, &inLayout_) != 0) {
      Ffmpeg().swr_free(&resample_);
      AVChannelLayout out;
      Ffmpeg().av_channel_layout_default(&out, format_.nChannels);
      if (Ffmpeg().swr_alloc_set_opts2(&resample_, &out, AV_SAMPLE_FMT_S16,
                                       static_cast<int>(format_.nSamplesPerSec), &frame_->ch_layout,
                                       static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0,
                                       nullptr) < 0 ||
          Ffmpeg().swr_init(resample_) < 0) {
        Ffmpeg().swr_free(&resample_);
        return;
      }
      inRate_ = frame_->sample_rate;
      inFormat_ = frame_->format;
      Ffmpeg().av_channel_layout_uninit(&inLayout_);
      Ffmpeg().av_channel_layout_copy(&inLayout_, &frame_->ch_layout);
    }
    const int room = Ffmpeg().swr_get_out_samples(resample_, frame_->nb_samples);
    if (room <= 0) return;
    const size_t at = pcm_.size();
    pcm_.resize(at + static_cast<size_t>(room) * format_.nBlockAlign);
    uint8_t* out[1] = {pcm_.data() + at};
    const int made = Ffmpeg().swr_convert(
        resample_, out, room, const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
    pcm_.resize(at + static_cast<size_t>(std::max(made, 0)) * format_.nBlockAlign);
    if (skipUntil_ > frameTime && made > 0) {
      // Sound before the time sought is dropped: the whole frame while it
      // ends before that time, else its first part.
      const double skip = (skipUntil_ - frameTime) * format_.nSamplesPerSec;
      const size_t frames = static_cast<size_t>(std::min(skip, static_cast<double>(made)));
      pcm_.erase(pcm_.begin() + static_cast<std::ptrdiff_t>(at),
                 pcm_.begin() + static_cast<std::ptrdiff_t>(at + frames * format_.nBlockAlign));
      if (frames < static_cast<size_t>(made)) skipUntil_ = 0;
    } else {
      skipUntil_ = 0;
    }
  }

  StreamDecoder decoder_;
  AVFrame* frame_ = nullptr;
  SwrContext* resample_ = nullptr;
  int inRate_ = 0, inFormat_ = -1;
  AVChannelLayout inLayout_{};
  WAVEFORMATEX format_{};
  std::vector<uint8_t> pcm_;
  size_t read_ = 0;
  double skipUntil_ = 0;
  bool ended_ = false;
};

// ---- the video renderer --------------------------------------------------------------

class VideoRenderer final : public IKemraVideoRenderer, public IBaseFilter {
 public:
  VideoRenderer() { ++gAlive; }
  ~VideoRenderer() { --gAlive; }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == kIidShowRenderer)
      *out = static_cast<IKemraVideoRenderer*>(this);
    else if (iid == IID_IBaseFilter)
      *out = static_cast<IBaseFilter*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT EnumPins(IEnumPins** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

  HRESULT GetOwner(HWND* owner) override {
    if (!owner) return E_POINTER;
    *owner = owner_;
    return S_OK;
  }
  HRESULT SetOwner(HWND owner) override {
    owner_ = owner;
    return S_OK;
  }
  HRESULT Repaint() override {
    Paint();
    return S_OK;
  }
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
    rect_ = {left, top, right, bottom};
    Paint();
    return S_OK;
  }
  HRESULT GetRect(RECT* rect) override {
    if (!rect) return E_POINTER;
    *rect = rect_;
    return S_OK;
  }

  // The graph connected its picture: the rectangle takes the video's size
  // unless one was set.
  void Connect(int32_t width, int32_t height) {
    if (rect_.right <= rect_.left || rect_.bottom <= rect_.top) rect_ = {0, 0, width, height};
  }
  // Whether frames would show anywhere.
  bool Showing() const {
    return owner_ != 0 && rect_.right > rect_.left && rect_.bottom > rect_.top && IsWindow(owner_);
  }
  // Keeps a frame (32-bit pixels, rows from the top) and draws it.
  void Show(std::vector<uint32_t>&& pixels, int32_t width, int32_t height) {
    frame_ = std::move(pixels);
    width_ = width;
    height_ = height;
    Paint();
  }

 private:
  void Paint() {
    if (frame_.empty() || !Showing()) return;
    HDC dc = GetDC(owner_);
    if (!dc) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int64_t w = int64_t{rect_.right} - rect_.left, h = int64_t{rect_.bottom} - rect_.top;
    if (w <= INT32_MAX && h <= INT32_MAX)
      StretchDIBits(dc, rect_.left, rect_.top, static_cast<int32_t>(w), static_cast<int32_t>(h), 0, 0, width_,
                    height_, frame_.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(owner_, dc);
  }

  uint32_t references_ = 1;
  HWND owner_ = 0;
  RECT rect_{};
  std::vector<uint32_t> frame_;
  int32_t width_ = 0, height_ = 0;
};

HRESULT CreateVideoRenderer(void** out, uint32_t flags) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (flags != 0) return E_INVALIDARG;
  *out = static_cast<IKemraVideoRenderer*>(new VideoRenderer);
  return S_OK;
}

// ---- the source filter and its pins -----------------------------------------------------

// Reference counting of an object with one interface (and IUnknown), on
// the calling thread, counted among the live objects.
template <typename Self, typename Interface>
class SingleInterfaceObject : public Interface {
 public:
  SingleInterfaceObject() { ++gAlive; }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IUnknown || iid == Self::kIid || iid == Self::kOwnIid)) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (left == 0) delete static_cast<Self*>(this);
    return left;
  }

 protected:
  ~SingleInterfaceObject() { --gAlive; }

 private:
  uint32_t references_ = 1;
};

enum class PinKind { Video, Audio };

// A pin remembers the graph it belongs to by number, never by pointer.
class SourcePin final : public SingleInterfaceObject<SourcePin, IPin> {
 public:
  static constexpr const GUID& kIid = IID_IPin;
  static constexpr const GUID& kOwnIid = kIidShowPin;
  SourcePin(uint64_t graph, PinKind kind) : graph_(graph), kind_(kind) {}
  HRESULT QueryDirection(PIN_DIRECTION* direction) override {
    if (!direction) return E_POINTER;
    *direction = PINDIR_OUTPUT;
    return S_OK;
  }
  uint64_t Graph() const { return graph_; }
  PinKind Kind() const { return kind_; }

 private:
  uint64_t graph_;
  PinKind kind_;
};

class PinList final : public SingleInterfaceObject<PinList, IEnumPins> {
 public:
  static constexpr const GUID& kIid = IID_IEnumPins;
  static constexpr const GUID& kOwnIid = IID_IEnumPins;
  explicit PinList(std::vector<SourcePin*> pins) : pins_(std::move(pins)) {
    for (SourcePin* p : pins_) p->AddRef();
  }
  ~PinList() {
    for (SourcePin* p : pins_) p->Release();
  }
  HRESULT Next(uint32_t count, IPin** pins, uint32_t* fetched) override {
    if (!pins || (count > 1 && !fetched)) return E_POINTER;
    uint32_t n = 0;
    for (; n < count && at_ < pins_.size(); ++n, ++at_) {
      pins[n] = pins_[at_];
      pins[n]->AddRef();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(uint32_t count) override {
    const size_t left = pins_.size() - at_;
    at_ += std::min<size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }

 private:
  std::vector<SourcePin*> pins_;
  size_t at_ = 0;
};

class SourceFilter final : public SingleInterfaceObject<SourceFilter, IBaseFilter> {
 public:
  static constexpr const GUID& kIid = IID_IBaseFilter;
  static constexpr const GUID& kOwnIid = IID_IBaseFilter;
  SourceFilter(uint64_t graph, bool video, bool audio) {
    if (video) pins_.push_back(new SourcePin(graph, PinKind::Video));
    if (audio) pins_.push_back(new SourcePin(graph, PinKind::Audio));
  }
  ~SourceFilter() {
    for (SourcePin* p : pins_) p->Release();
  }
  HRESULT EnumPins(IEnumPins** out) override {
    if (!out) return E_POINTER;
    *out = new PinList(pins_);
    return S_OK;
  }

 private:
  std::vector<SourcePin*> pins_;
};

// ---- the filter graph ---------------------------------------------------------------------

std::atomic<uint64_t> gNextGraph{1};

class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaPosition,
                          public IMediaEvent,
                          public IBasicAudio,
                          public IBasicVideo {
 public:
  FilterGraph() : serial_(gNextGraph++) { ++gAlive; }
  ~FilterGraph() {
    CloseVoice();
    if (source_) source_->Release();
    if (renderer_) renderer_->Release();
    {
      std::lock_guard<std::recursive_mutex> g(AudioLock());
      audio_.reset();
    }
    --gAlive;
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IGraphBuilder)
      *out = static_cast<IGraphBuilder*>(this);
    else if (iid == IID_IMediaControl)
      *out = static_cast<IMediaControl*>(this);
    else if (iid == IID_IMediaPosition)
      *out = static_cast<IMediaPosition*>(this);
    else if (iid == IID_IMediaEvent)
      *out = static_cast<IMediaEvent*>(this);
    else if (iid == IID_IBasicAudio)
      *out = static_cast<IBasicAudio*>(this);
    else if (iid == IID_IBasicVideo)
      *out = static_cast<IBasicVideo*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IGraphBuilder
  HRESULT AddFilter(IBaseFilter* filter, const char16_t*) override {
    if (!filter) return E_POINTER;
    VideoRenderer* renderer = nullptr;
    if (FAILED(filter->QueryInterface(kIidShowRenderer, reinterpret_cast<void**>(&renderer))) || !renderer)
      return E_INVALIDARG;
    if (renderer_) {
      renderer->Release();
      return E_FAIL;  // one renderer a graph
    }
    renderer_ = renderer;  // the reference QueryInterface gave
    if (video_) renderer_->Connect(video_->Width(), video_->Height());
    return S_OK;
  }

  HRESULT AddSourceFilter(const char16_t* file, const char16_t*, IBaseFilter** out) override {
    if (!file || !out) return E_POINTER;
    *out = nullptr;
    if (source_) return E_FAIL;
    size_t length = 0;
    while (file[length]) ++length;
    std::string host;
    if (!HostPath(WideToAnsi(file, length).c_str(), &host)) return VFW_E_NOT_FOUND;
    MediaInput probe;
    if (!probe.Open(host)) {
      FILE* f = fopen(host.c_str(), "rb");
      if (!f) return VFW_E_NOT_FOUND;
      fclose(f);
      return VFW_E_UNSUPPORTED_STREAM;
    }
    const AVCodec* videoCodec = nullptr;
    const AVCodec* audioCodec = nullptr;
    const bool video =
        Ffmpeg().av_find_best_stream(probe.format, AVMEDIA_TYPE_VIDEO, -1, -1, &videoCodec, 0) >= 0 &&
        videoCodec;
    const bool audio =
        Ffmpeg().av_find_best_stream(probe.format, AVMEDIA_TYPE_AUDIO, -1, -1, &audioCodec, 0) >= 0 &&
        audioCodec;
    if (!video && !audio) return VFW_E_UNSUPPORTED_STREAM;
    path_ = host;
    source_ = new SourceFilter(serial_, video, audio);
    source_->AddRef();
    *out = source_;
    return S_OK;
  }

  HRESULT Render(IPin* pin) override {
    if (!pin) return E_POINTER;
    SourcePin* own = nullptr;
    if (FAILED(pin->QueryInterface(kIidShowPin, reinterpret_cast<void**>(&own))) || !own) return E_INVALIDARG;
    const uint64_t graph = own->Graph();
    const PinKind kind = own->Kind();
    own->Release();
    if (graph != serial_ || !source_) return E_INVALIDARG;
    if (kind == PinKind::Video) {
      if (video_) return VFW_E_WRONG_STATE;  // connected already
      if (!renderer_) return VFW_E_CANNOT_RENDER;
      auto track = std::make_unique<VideoTrack>();
      if (!track->Open(path_)) return VFW_E_UNSUPPORTED_STREAM;
      video_ = std::move(track);
      renderer_->Connect(video_->Width(), video_->Height());
    } else {
      std::lock_guard<std::recursive_mutex> g(AudioLock());
      if (audio_) return VFW_E_WRONG_STATE;
      auto track = std::make_unique<AudioTrack>();
      if (!track->Open(path_) || !IsPlayablePcm(track->Format())) return VFW_E_UNSUPPORTED_STREAM;
      audio_ = std::move(track);
    }
    duration_ = video_ ? video_->Duration() : audio_->Duration();
    return S_OK;
  }

  // IMediaControl
  HRESULT Run() override {
    if (!video_ && !audio_) return VFW_E_NOT_CONNECTED;
    Update();
    if (state_ == State_Running) return S_OK;
    state_ = State_Running;
    runFrom_ = position_;
    runClock_ = timeGetTime();
    StartVoice();
    return S_OK;
  }
  HRESULT Pause() override {
    if (!video_ && !audio_) return VFW_E_NOT_CONNECTED;
    Update();
    CloseVoice();
    state_ = State_Paused;
    ShowFrame();
    return S_OK;
  }
  HRESULT Stop() override {
    Update();
    CloseVoice();
    state_ = State_Stopped;
    return S_OK;
  }
  HRESULT GetState(int32_t, int32_t* state) override {
    if (!state) return E_POINTER;
    Update();
    *state = state_;
    return S_OK;
  }

  // IMediaPosition
  HRESULT get_Duration(double* seconds) override {
    if (!seconds) return E_POINTER;
    *seconds = duration_;
    return S_OK;
  }
  HRESULT put_CurrentPosition(double seconds) override {
    if (!std::isfinite(seconds)) return E_INVALIDARG;
    Update();
    position_ = std::clamp(seconds, 0.0, duration_);
    completeSent_ = false;
    if (state_ == State_Running) {
      CloseVoice();
      runFrom_ = position_;
      runClock_ = timeGetTime();
      StartVoice();
    } else if (state_ == State_Paused) {
      ShowFrame();
    }
    return S_OK;
  }
  HRESULT get_CurrentPosition(double* seconds) override {
    if (!seconds) return E_POINTER;
    Update();
    *seconds = position_;
    return S_OK;
  }

  // IMediaEvent
  HRESULT GetEvent(int32_t* code, intptr_t* param1, intptr_t* param2, int32_t) override {
    if (!code || !param1 || !param2) return E_POINTER;
    Update();
    if (events_.empty()) return E_ABORT;
    *code = events_.front();
    *param1 = *param2 = 0;
    events_.pop_front();
    return S_OK;
  }
  HRESULT FreeEventParams(int32_t, intptr_t, intptr_t) override { return S_OK; }

  // IBasicAudio
  HRESULT put_Volume(int32_t volume) override {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    if (!audio_) return E_NOTIMPL;
    if (volume < -10000 || volume > 0) return E_INVALIDARG;
    volume_ = volume;
    ApplyGains();
    return S_OK;
  }
  HRESULT get_Volume(int32_t* volume) override {
    if (!volume) return E_POINTER;
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    if (!audio_) return E_NOTIMPL;
    *volume = volume_;
    return S_OK;
  }
  HRESULT put_Balance(int32_t balance) override {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    if (!audio_) return E_NOTIMPL;
    if (balance < -10000 || balance > 10000) return E_INVALIDARG;
    balance_ = balance;
    ApplyGains();
    return S_OK;
  }
  HRESULT get_Balance(int32_t* balance) override {
    if (!balance) return E_POINTER;
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    if (!audio_) return E_NOTIMPL;
    *balance = balance_;
    return S_OK;
  }

  // IBasicVideo
  HRESULT GetVideoSize(int32_t* width, int32_t* height) override {
    if (!width || !height) return E_POINTER;
    if (!video_) return VFW_E_NOT_CONNECTED;
    *width = video_->Width();
    *height = video_->Height();
    return S_OK;
  }
  HRESULT GetCurrentImage(int32_t* size, int32_t* image) override {
    if (!size) return E_POINTER;
    if (!video_) return VFW_E_NOT_CONNECTED;
    Update();
    if (state_ != State_Paused) return VFW_E_NOT_PAUSED;
    const int32_t w = video_->Width(), h = video_->Height();
    const ImageLayout l = LayoutOf(w, h);
    if (l.total > INT32_MAX) return E_OUTOFMEMORY;
    if (!image) {
      *size = static_cast<int32_t>(l.total);
      return S_OK;
    }
    if (*size < l.total) return E_OUTOFMEMORY;
    const AVFrame* frame = video_->FrameAt(position_);
    if (!frame) return E_FAIL;
    auto* bytes = reinterpret_cast<uint8_t*>(image);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = w;
    header.biHeight = -h;  // rows from the top
    header.biPlanes = 1;
    header.biBitCount = l.bits;
    header.biCompression = l.compression;
    header.biSizeImage = static_cast<uint32_t>(l.rowBytes * h);
    header.biClrUsed = l.colours;
    std::memcpy(bytes, &header, sizeof header);
    uint8_t* table = bytes + sizeof header;
    uint8_t* pixels = table + 4 * (l.colours + l.masks);
    if (l.masks) {
      const uint32_t masks[3] = {l.bits == 16 ? 0xF800u : 0xFF0000u, l.bits == 16 ? 0x07E0u : 0xFF00u,
                                 l.bits == 16 ? 0x001Fu : 0xFFu};
      std::memcpy(table, masks, sizeof masks);
    }
    for (uint32_t i = 0; i < l.colours; ++i) {
      const uint32_t c = l.bits == 8 ? Palette332(i) : kVgaPalette[i];
      std::memcpy(table + 4 * i, &c, 4);
    }
    const int stride = static_cast<int>(l.rowBytes);
    if (l.bits == 32) return video_->Convert(frame, AV_PIX_FMT_BGRA, pixels, stride) ? S_OK : E_FAIL;
    if (l.bits == 24) return video_->Convert(frame, AV_PIX_FMT_BGR24, pixels, stride) ? S_OK : E_FAIL;
    std::vector<uint32_t> bgra(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (!video_->Convert(frame, AV_PIX_FMT_BGRA, reinterpret_cast<uint8_t*>(bgra.data()), w * 4))
      return E_FAIL;
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = pixels + static_cast<size_t>(y) * l.rowBytes;
      std::memset(row, 0, static_cast<size_t>(l.rowBytes));
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t p = bgra[static_cast<size_t>(y) * w + x];
        const uint8_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        if (l.bits == 16) {
          const uint16_t v = l.masks ? static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
                                     : static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
          std::memcpy(row + 2 * x, &v, 2);
        } else if (l.bits == 8) {
          row[x] = Nearest332(r, g, b);
        } else {
          row[x / 2] |= static_cast<uint8_t>(NearestVga(r, g, b) << (x % 2 ? 0 : 4));
        }
      }
    }
    return S_OK;
  }

 private:
  // Brings a running graph up to the clock: its position, the end, and the
  // frame the renderer shows.
  void Update() {
    if (state_ != State_Running) return;
    const uint32_t elapsed = timeGetTime() - runClock_;
    position_ = std::min(runFrom_ + elapsed / 1000.0, duration_);
    if (position_ >= duration_ && !completeSent_) {
      completeSent_ = true;
      events_.push_back(EC_COMPLETE);
    }
    ShowFrame();
  }

  // Hands the renderer the frame at the position when it shows anywhere
  // and the frame changed.
  void ShowFrame() {
    if (!video_ || !renderer_ || !renderer_->Showing()) return;
    const AVFrame* frame = video_->FrameAt(position_);
    if (!frame || (shownSerial_ == video_->Serial() && shownValid_)) return;
    const int32_t w = video_->Width(), h = video_->Height();
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (!video_->Convert(frame, AV_PIX_FMT_BGRA, reinterpret_cast<uint8_t*>(pixels.data()), w * 4)) return;
    shownSerial_ = video_->Serial();
    shownValid_ = true;
    renderer_->Show(std::move(pixels), w, h);
  }

  static void CatchUpVoice(void* self) { static_cast<FilterGraph*>(self)->CatchUp(); }

  // Under AudioLock: plays the sound that became due.
  void CatchUp() {
    if (!voice_ || !audio_) return;
    size_t due = AudioDueBytes(voice_);
    audio_->Fill(due);
    while (due > 0) {
      const uint8_t* data = nullptr;
      const size_t n = audio_->Take(due, &data);
      if (n == 0) break;
      AudioPlayed(voice_, data, static_cast<uint32_t>(n));
      due -= n;
    }
    if (audio_->Ended()) AudioStopClock(voice_);
  }

  void StartVoice() {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    if (!audio_ || position_ >= duration_) return;
    audio_->SeekTo(position_);
    voice_ = AudioOpenVoice("DirectShow", audio_->Format(), &CatchUpVoice, this);
    if (!voice_) return;
    ApplyGains();
    AudioStartClock(voice_);
  }

  void CloseVoice() {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    if (!voice_) return;
    CatchUp();
    AudioCloseVoice(voice_);
    voice_ = 0;
  }

  // Under AudioLock: volume and balance as the voice's gains.
  void ApplyGains() {
    if (!voice_) return;
    const double left = volume_ / 100.0 + (balance_ > 0 ? -balance_ / 100.0 : 0.0);  // decibels
    const double right = volume_ / 100.0 + (balance_ < 0 ? balance_ / 100.0 : 0.0);
    AudioSetGains(voice_, static_cast<float>(std::pow(10.0, left / 20.0)),
                  static_cast<float>(std::pow(10.0, right / 20.0)));
  }

  const uint64_t serial_;
  uint32_t references_ = 1;
  std::string path_;
  SourceFilter* source_ = nullptr;
  VideoRenderer* renderer_ = nullptr;
  std::unique_ptr<VideoTrack> video_;
  std::unique_ptr<AudioTrack> audio_;  // guarded by AudioLock
  AudioVoiceId voice_ = 0;             // guarded by AudioLock
  int32_t volume_ = 0, balance_ = 0;   // guarded by AudioLock
  int32_t state_ = State_Stopped;
  double duration_ = 0;
  double position_ = 0;
  double runFrom_ = 0;
  uint32_t runClock_ = 0;
  bool completeSent_ = false;
  std::deque<int32_t> events_;
  uint64_t shownSerial_ = 0;
  bool shownValid_ = false;
};

class FilterGraphFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IClassFactory)) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  uint32_t AddRef() override { return 2; }  // lives as long as the process
  uint32_t Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* graph = new FilterGraph;
    const HRESULT hr = graph->QueryInterface(iid, out);
    graph->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

bool DirectShowBuilt() { return true; }

void (*VideoRendererExport(const char* name))() {
  if (name && std::strcmp(name, "CreateVideoRenderer") == 0)
    return reinterpret_cast<void (*)()>(&CreateVideoRenderer);
  return nullptr;
}

bool VideoRendererPresent() { return !gRendererAbsent; }

HRESULT DirectShowClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!(clsid == CLSID_FilterGraph)) return CLASS_E_CLASSNOTAVAILABLE;
  // The class's code is there but FFmpeg's libraries may not be: then the
  // class is answered as one whose server library could not be loaded.
  if (!LoadFfmpeg()) return CO_E_DLLNOTFOUND;
  static FilterGraphFactory factory;
  return factory.QueryInterface(iid, out);
}

const char* DirectShowLoadFailure() { return FfmpegLoadFailure(); }

}  // namespace platform

#endif  // KEMRA_DIRECTSHOW
