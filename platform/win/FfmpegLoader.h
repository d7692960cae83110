// FFmpeg's libraries, loaded when the first filter graph is asked for: the
// DirectShow stand-in (DirectShow.cpp) is their only user, so the player,
// the components and the shells never map them. Each library is opened by
// the soname of the major version whose headers this file was compiled
// against (libavformat.so.59 with FFmpeg 5.1's headers), since the graph
// reads the libraries' structures (AVFrame, AVStream, AVCodecParameters)
// as that version lays them out; every function the graph calls is looked
// up once into FfmpegCalls. Only DirectShow.cpp and FfmpegLoader.cpp
// include this header (it brings FFmpeg's headers along).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform {

// The libraries in the order they are opened (each needs those before it).
enum FfmpegLibrary { kAvUtil, kSwResample, kSwScale, kAvCodec, kAvFormat, kFfmpegLibraries };

// Every function the graph calls: its library and its name, which is also
// the name of its entry in FfmpegCalls.
// clang-format off
#define KEMRA_FFMPEG_CALLS(CALL)                  \
  CALL(kAvUtil,     av_channel_layout_compare)     \
  CALL(kAvUtil,     av_channel_layout_copy)        \
  CALL(kAvUtil,     av_channel_layout_default)     \
  CALL(kAvUtil,     av_channel_layout_uninit)      \
  CALL(kAvUtil,     av_frame_alloc)                \
  CALL(kAvUtil,     av_frame_free)                 \
  CALL(kAvUtil,     av_free)                       \
  CALL(kAvUtil,     av_freep)                      \
  CALL(kAvUtil,     av_log_set_level)              \
  CALL(kAvUtil,     av_malloc)                     \
  CALL(kSwResample, swr_alloc_set_opts2)           \
  CALL(kSwResample, swr_convert)                   \
  CALL(kSwResample, swr_free)                      \
  CALL(kSwResample, swr_get_out_samples)           \
  CALL(kSwResample, swr_init)                      \
  CALL(kSwScale,    sws_freeContext)               \
  CALL(kSwScale,    sws_getCachedContext)          \
  CALL(kSwScale,    sws_scale)                     \
  CALL(kAvCodec,    av_packet_alloc)               \
  CALL(kAvCodec,    av_packet_free)                \
  CALL(kAvCodec,    av_packet_unref)               \
  CALL(kAvCodec,    avcodec_alloc_context3)        \
  CALL(kAvCodec,    avcodec_flush_buffers)         \
  CALL(kAvCodec,    avcodec_free_context)          \
  CALL(kAvCodec,    avcodec_open2)                 \
  CALL(kAvCodec,    avcodec_parameters_to_context) \
  CALL(kAvCodec,    avcodec_receive_frame)         \
  CALL(kAvCodec,    avcodec_send_packet)           \
  CALL(kAvFormat,   av_find_best_stream)           \
  CALL(kAvFormat,   av_index_search_timestamp)     \
  CALL(kAvFormat,   av_read_frame)                 \
  CALL(kAvFormat,   av_seek_frame)                 \
  CALL(kAvFormat,   avformat_alloc_context)        \
  CALL(kAvFormat,   avformat_close_input)          \
  CALL(kAvFormat,   avformat_find_stream_info)     \
  CALL(kAvFormat,   avformat_index_get_entry)      \
  CALL(kAvFormat,   avformat_open_input)           \
  CALL(kAvFormat,   avformat_seek_file)            \
  CALL(kAvFormat,   avio_alloc_context)            \
  CALL(kAvFormat,   avio_context_free)
// clang-format on

// The entry points, typed as the headers declare them (decltype names the
// function without referring to its symbol, so nothing links to it).
struct FfmpegCalls {
#define KEMRA_FFMPEG_ENTRY(library, name) decltype(&::name) name = nullptr;
  KEMRA_FFMPEG_CALLS(KEMRA_FFMPEG_ENTRY)
#undef KEMRA_FFMPEG_ENTRY
};

// The calls, the libraries loaded at the first call (with their logging
// silenced); null when a library or one of its functions is missing. The
// first failure prints one line on standard error naming the library, and
// every later call answers null at once: the process keeps its answer.
// The environment variable KEMRA_FFMPEG_ABSENT, read here alone, names
// libraries to take as not installed ("libavcodec", or several with commas
// between), so that tests reach the missing case.
const FfmpegCalls* LoadFfmpeg();

// The line printed when the libraries could not be loaded, without its end
// of line; "" while they loaded or were not asked for yet.
const char* FfmpegLoadFailure();

}  // namespace platform
