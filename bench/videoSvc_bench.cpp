// A movie's frames copied into a 640 × 480 32-bit port at 100 random times
// by the video service's DrawFrame (through the DirectShow stand-in: stop,
// move, pause, wait for the pause, the image's size, the image,
// StretchDIBits over the port), against FFmpeg's libraries alone decoding
// and converting the same frames (a seek to the key frame before each
// time, decoding up to the frame that covers it, conversion to 32-bit
// pixels). The movie is MPEG-4 made here with libavcodec: 10 s at 25
// frames a second, a key frame every 12. Each iteration times both over
// the same times back to back; the counters give ms per frame and the
// ratio (service / libraries), and the port must hold the libraries'
// pixels after each frame. A second benchmark times the stand-in's share
// alone: the same steps through the graph's interfaces, without the
// service's buffer from the host's memory.
#if KEMRA_BENCH_FFMPEG

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "core/render/rnPort.h"
#include "platform/Paths.h"
#include "platform/win/DirectShow.h"
#include "revuriz/videoSvc.h"
#include "support/MovieGraph.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// Draws frames of a movie at random times in two ways, times both, and fails the run if the pixels
// differ. WriteVideoBenchMovie encodes a temporary file that both sides open: PlainVideoDecoder
// through FFmpeg, the other side through the video service or straight through a MovieGraph. Each
// time is drawn by one side and then decoded by the other, with the pixel comparison after the
// last clock reading. The DirectShow image format is set before the movie is opened, and reset
// only after the service or graph is gone.
constexpr int32_t kVideoBenchWidth = 640, kVideoBenchHeight = 480;
constexpr int kVideoBenchFps = 25, kVideoBenchFrames = 250, kVideoBenchTimes = 100;

double VideoBenchSeconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Encodes the benchmark's movie to `path`; false when the libraries cannot.
bool WriteVideoBenchMovie(const std::string& path) {
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  // Without an encoder both stream and context stay null, ok becomes false, and the encoding steps
  // below are skipped on the way to the shared clean-up.
  AVStream* stream = codec ? avformat_new_stream(out, nullptr) : nullptr;
  AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = stream && c && frame && packet;
  if (ok) {
    c->width = kVideoBenchWidth;
    c->height = kVideoBenchHeight;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, so a frame's pts is simply its number: frame 25 is shown at 1 s.
    c->time_base = {1, kVideoBenchFps};
    c->framerate = {kVideoBenchFps, 1};
    c->gop_size = 12;
    // Without B-frames the packets leave the encoder in display order.
    c->max_b_frames = 0;
    c->bit_rate = 4000000;
    // Some containers keep the codec's headers in the file header instead of the packets. The
    // encoder must know this before it is opened.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, c) >= 0;
    // Only a wish: avformat_write_header may choose another time base, which is why drain rescales
    // the timestamps of the packets.
    stream->time_base = c->time_base;
  }
  ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
       avformat_write_header(out, nullptr) >= 0;
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = kVideoBenchWidth;
  frame->height = kVideoBenchHeight;
  ok = ok && av_frame_get_buffer(frame, 0) >= 0;
  // Sends one frame and writes out whatever packets are ready. The receive loop ends both when the
  // encoder wants more input and when it has been emptied, and neither counts as an error; a null
  // frame tells the encoder to give up what it still holds.
  auto drain = [&](AVFrame* f) {
    if (avcodec_send_frame(c, f) < 0) return false;
    while (avcodec_receive_packet(c, packet) == 0) {
      av_packet_rescale_ts(packet, c->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // The call takes over the packet's data and leaves the packet blank, so the loop can reuse
      // it without an unref.
      if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
    return true;
  };
  for (int k = 0; ok && k < kVideoBenchFrames; ++k) {
    // The encoder may still hold a reference to the last picture; this gives the frame a buffer of
    // its own before it is overwritten.
    ok = av_frame_make_writable(frame) >= 0;
    // Moving bands and a gradient: something for the encoder to keep.
    for (int y = 0; ok && y < kVideoBenchHeight; ++y)
      for (int x = 0; x < kVideoBenchWidth; ++x)
        frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>((x + 3 * k) ^ (y - 2 * k));
    // In YUV420P the two colour planes have half the width and half the height, here 320 x 240.
    for (int y = 0; ok && y < kVideoBenchHeight / 2; ++y)
      for (int x = 0; x < kVideoBenchWidth / 2; ++x) {
        frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(128 + y / 2 - k);
        frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(64 + x / 3 + k);
      }
    frame->pts = k;
    ok = ok && drain(frame);
  }
  // The encoder has to be emptied before the trailer, which closes the file's contents.
  ok = ok && drain(nullptr) && av_write_trailer(out) >= 0;
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  if (out->pb) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

// The libraries alone: the frame covering a time, converted to 32-bit pixels.
class PlainVideoDecoder {
 public:
  // Any failed step returns with ready_ still false. The destructor copes with a half-built object
  // because FFmpeg's free functions accept null pointers.
  explicit PlainVideoDecoder(const std::string& path) {
    if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format_, nullptr) < 0)
      return;
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0) return;
    codec_ = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar);
    // A single thread, so the libraries' time is the work of one core.
    codec_->thread_count = 1;
    if (avcodec_open2(codec_, codec, nullptr) < 0) return;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    timeBase_ = av_q2d(format_->streams[stream_]->time_base);
    ready_ = true;
  }
  ~PlainVideoDecoder() {
    sws_freeContext(scale_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
  }
  bool Ready() const { return ready_; }

  bool FrameInto(double seconds, uint8_t* pixels, int stride) {
    // Turns seconds into stream ticks, rounding down. The small addition keeps a quotient such as
    // 6.9999999 from landing on tick 6 instead of 7; with ticks of 0.04 s, 0.5 s is 12.5 and
    // becomes 12.
    const auto ts = static_cast<int64_t>(seconds / timeBase_ + 1e-6);
    // Lands on a key frame at or before ts, since decoding can only start from one; the frames
    // between it and ts are decoded and dropped below.
    if (av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0) return false;
    // Discards frames and references left from the previous position, which would otherwise mix
    // with those after the seek.
    avcodec_flush_buffers(codec_);
    for (;;) {
      const int r = avcodec_receive_frame(codec_, frame_);
      if (r == 0) {
        // Takes the first frame that ends after ts. For ts = 12 and a duration of 1, frame 11 ends
        // at 12 and is passed over, while frame 12 ends at 13 and is taken.
        if (frame_->best_effort_timestamp + frame_->pkt_duration > ts) break;
        continue;
      }
      // EAGAIN means the decoder needs another packet. Any other error, or the end of the file,
      // gives up.
      if (r != AVERROR(EAGAIN) || av_read_frame(format_, packet_) < 0) return false;
      if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
      av_packet_unref(packet_);
    }
    // The converter is reused while sizes and formats stay the same, so its set-up is paid once.
    // BGRA in memory reads as 0xAARRGGBB on a little-endian machine.
    scale_ = sws_getCachedContext(scale_, frame_->width, frame_->height,
                                  static_cast<AVPixelFormat>(frame_->format), kVideoBenchWidth,
                                  kVideoBenchHeight, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    uint8_t* planes[4] = {pixels};
    int strides[4] = {stride};
    // sws_scale returns the number of rows it wrote, so anything but the full height is a failure.
    return sws_scale(scale_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides) ==
           kVideoBenchHeight;
  }

 private:
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scale_ = nullptr;
  int stream_ = -1;
  double timeBase_ = 1;
  bool ready_ = false;
};

// Whether the port's pixels are the libraries' (colour bytes only).
bool VideoBenchSame(rnPort* port, const std::vector<uint8_t>& plain) {
  port->vtbl->LockPixels(port);
  bool same = port->pixels.get() != nullptr;
  for (int32_t y = 0; same && y < kVideoBenchHeight; ++y) {
    // The port's rows are stepped by its own rowBytes, the plain buffer's by exactly 640 pixels.
    const auto* a = reinterpret_cast<const uint32_t*>(port->pixels.get() + int64_t{y} * port->rowBytes);
    const auto* b = reinterpret_cast<const uint32_t*>(plain.data()) + int64_t{y} * kVideoBenchWidth;
    // The mask leaves out the top byte: 0xFF102030 and 0x00102030 count as equal.
    for (int32_t x = 0; same && x < kVideoBenchWidth; ++x) same = ((a[x] ^ b[x]) & 0xFFFFFF) == 0;
  }
  port->vtbl->UnlockPixels(port);
  return same;
}

// A 640 × 480 32-bit port: a DIB section selected into a memory context.
struct VideoBenchPort {
  HDC dc = CreateCompatibleDC(0);
  HBITMAP dib = 0;
  HGDIOBJ old = 0;
  void* pixels = nullptr;
  VideoBenchPort() {
    BITMAPINFO info{};
    // The negative height makes the rows run from the top down, as in the decoder's buffer, so the
    // two can be compared as one block.
    info.bmiHeader = {40, kVideoBenchWidth, -kVideoBenchHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, 0, 0);
    old = SelectObject(dc, dib);
  }
  ~VideoBenchPort() {
    // GDI does not delete a bitmap that is still selected, so the old one goes back in first.
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
  }
};

// DrawFrame's steps through the graph's interfaces.
bool DrawFrameThroughGraph(MovieGraph& g, double seconds, VideoBenchPort& port) {
  int32_t state = 0, size = 0;
  // GetState waits up to 5000 ms for the pause to finish. It is compared with S_OK because a pause
  // still under way is reported by another success code, which FAILED would let through. The first
  // GetCurrentImage call, without a buffer, only asks for the size.
  if (FAILED(g.control->Stop()) || FAILED(g.position->put_CurrentPosition(seconds)) ||
      FAILED(g.control->Pause()) || g.control->GetState(5000, &state) != S_OK ||
      g.video->GetCurrentImage(&size, nullptr) != S_OK)
    return false;
  std::vector<uint8_t> image(static_cast<size_t>(size));
  if (g.video->GetCurrentImage(&size, reinterpret_cast<int32_t*>(image.data())) != S_OK) return false;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(image.data());
  // The image is a 40-byte bitmap header followed directly by the pixels. Equal source and target
  // sizes mean nothing is scaled.
  return StretchDIBits(port.dc, 0, 0, kVideoBenchWidth, kVideoBenchHeight, 0, 0, kVideoBenchWidth,
                       kVideoBenchHeight, image.data() + 40, info, DIB_RGB_COLORS, SRCCOPY) != 0;
}

void BM_VideoSvcDrawFrameVsLibraries(benchmark::State& state) {
  const std::string path = "/tmp/kemra-videosvc-bench-" + std::to_string(getpid()) + ".avi";
  if (!WriteVideoBenchMovie(path)) {
    state.SkipWithError("the libraries cannot write the movie");
    return;
  }
  std::vector<double> times(kVideoBenchTimes);
  // The fixed seed gives the same 100 times on every run, and the second benchmark draws the same
  // ones.
  std::mt19937 random(97);
  std::uniform_real_distribution<double> spread(0, static_cast<double>(kVideoBenchFrames) / kVideoBenchFps);
  for (double& t : times) t = spread(random);
  BenchHost& b = TheBenchHost();
  videoSvc* service = nullptr;
  if (CreateVideoSvc(b.host, reinterpret_cast<void**>(&service)) != 0 || !service) {
    state.SkipWithError("no video service");
    unlink(path.c_str());
    return;
  }
  platform::SetDirectShowImageFormat(32, false);
  const INT32 bounds[4] = {0, 0, kVideoBenchWidth, kVideoBenchHeight};
  const std::string enginePath = platform::EnginePath(path.c_str());
  const INT32 h = service->vtbl->OpenMovieWithPort(service, enginePath.c_str(), bounds, 32);
  // The port is reached as the movie's user data; this function does not release it itself.
  auto* port = h ? static_cast<rnPort*>(service->vtbl->GetUserData(service, h)) : nullptr;
  {
    PlainVideoDecoder plainDecoder(path);
    std::vector<uint8_t> plainPixels(size_t{4} * kVideoBenchWidth * kVideoBenchHeight);
    if (!port || !plainDecoder.Ready()) {
      state.SkipWithError("the movie does not open");
    } else {
      double serviceTime = 0, plain = 0;
      bool equal = true;
      for (auto _ : state) {
        double iteration = 0;
        for (double t : times) {
          const auto t0 = std::chrono::steady_clock::now();
          service->vtbl->DrawFrame(service, h, static_cast<REAL>(t));
          benchmark::ClobberMemory();
          const auto t1 = std::chrono::steady_clock::now();
          // The same time as the service hands on (a 32-bit float).
          const bool decoded =
              plainDecoder.FrameInto(static_cast<REAL>(t), plainPixels.data(), 4 * kVideoBenchWidth);
          benchmark::DoNotOptimize(plainPixels.data());
          const auto t2 = std::chrono::steady_clock::now();
          // Runs after t2, so the check costs neither side any time. After the first difference no
          // more pixels are compared, but the timing goes on.
          equal = equal && decoded && VideoBenchSame(port, plainPixels);
          serviceTime += VideoBenchSeconds(t1 - t0);
          plain += VideoBenchSeconds(t2 - t1);
          iteration += VideoBenchSeconds(t2 - t0);
        }
        state.SetIterationTime(iteration);
      }
      if (!equal) state.SkipWithError("the frames differ");
      // Three iterations of 100 times make 300 frames, and the summed seconds are divided by that
      // to give ms per frame.
      const double frames = static_cast<double>(state.iterations()) * kVideoBenchTimes;
      state.counters["DrawFrame_ms"] = serviceTime * 1e3 / frames;
      state.counters["libraries_ms"] = plain * 1e3 / frames;
      state.counters["ratio"] = plain > 0 ? serviceTime / plain : 0;
    }
  }
  // The movie is closed before its service shuts down, and the file is removed only after both are
  // finished with it.
  if (h) service->vtbl->CloseMovieWithPort(service, h);
  service->vtbl->Shutdown(service);
  service->vtbl->Release(reinterpret_cast<spService*>(service));
  platform::ResetDirectShow();
  unlink(path.c_str());
}
BENCHMARK(BM_VideoSvcDrawFrameVsLibraries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The stand-in's share alone: DrawFrame's steps through the graph's
// interfaces, the image stretched over a DIB section of the same size.
void BM_DirectShowImageVsLibraries(benchmark::State& state) {
  const std::string path = "/tmp/kemra-dshow-bench-" + std::to_string(getpid()) + ".avi";
  if (!WriteVideoBenchMovie(path)) {
    state.SkipWithError("the libraries cannot write the movie");
    return;
  }
  std::vector<double> times(kVideoBenchTimes);
  std::mt19937 random(97);
  std::uniform_real_distribution<double> spread(0, static_cast<double>(kVideoBenchFrames) / kVideoBenchFps);
  for (double& t : times) t = spread(random);
  {
    // The inner block destroys the graph, the decoder and the port before DirectShow is reset and
    // the file removed.
    platform::SetDirectShowImageFormat(32, false);
    MovieGraph g(platform::EnginePath(path.c_str()));
    PlainVideoDecoder plainDecoder(path);
    VideoBenchPort port;
    std::vector<uint8_t> plainPixels(size_t{4} * kVideoBenchWidth * kVideoBenchHeight);
    if (FAILED(g.built) || !plainDecoder.Ready() || !port.pixels) {
      state.SkipWithError("the movie does not open");
    } else {
      double service = 0, plain = 0;
      bool equal = true;
      for (auto _ : state) {
        double iteration = 0;
        for (double t : times) {
          const auto t0 = std::chrono::steady_clock::now();
          const bool drawn = DrawFrameThroughGraph(g, t, port);
          benchmark::ClobberMemory();
          const auto t1 = std::chrono::steady_clock::now();
          const bool decoded = plainDecoder.FrameInto(t, plainPixels.data(), 4 * kVideoBenchWidth);
          benchmark::DoNotOptimize(plainPixels.data());
          const auto t2 = std::chrono::steady_clock::now();
          // Compares all four bytes of every pixel, the top one included, unlike VideoBenchSame.
          // One memcmp is enough because 32-bit rows of a DIB section have no padding.
          equal = equal && drawn && decoded &&
                  std::memcmp(port.pixels, plainPixels.data(), plainPixels.size()) == 0;
          service += VideoBenchSeconds(t1 - t0);
          plain += VideoBenchSeconds(t2 - t1);
          iteration += VideoBenchSeconds(t2 - t0);
        }
        state.SetIterationTime(iteration);
      }
      if (!equal) state.SkipWithError("the frames differ");
      const double frames = static_cast<double>(state.iterations()) * kVideoBenchTimes;
      state.counters["image_ms"] = service * 1e3 / frames;
      state.counters["libraries_ms"] = plain * 1e3 / frames;
      state.counters["ratio"] = plain > 0 ? service / plain : 0;
    }
  }
  platform::ResetDirectShow();
  unlink(path.c_str());
}
BENCHMARK(BM_DirectShowImageVsLibraries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

#endif  // KEMRA_BENCH_FFMPEG
