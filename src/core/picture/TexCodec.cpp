// The texture codec glue: JPEG streams written into and read from memory
// buffers with libjpeg (the 6b interface of libjpeg-turbo) and TexSizeLog2
// (the wavelet entries: TexCodecWavelet.cpp). A libjpeg error
// ends in the entry that called the library: the error hook longjmps back to
// the entry's setjmp, and the entry answers FALSE. No C++ exception and no
// engine error frame is ever crossed from inside the library.
#include "core/picture/TexCodec.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/kernel/exSys.h"
#include "core/picture/JpegLib.h"
#include "core/prefs/DigiPrefs.h"

namespace {

// The library's end-of-data error, raised when the memory source runs dry:
// a stream cut short fails, it is never padded with an end marker.
constexpr J_MESSAGE_CODE kJpegGlueEndOfData = JERR_INPUT_EMPTY;
static_assert(kJpegGlueEndOfData == 42);

// The longest library message set as the error service's message.
constexpr int kJpegGlueMessageChars = 200;
static_assert(JMSG_LENGTH_MAX >= kJpegGlueMessageChars);

// Bounds the library's own working memory: a multi-scan stream keeps its
// whole image as coefficients (2 bytes a sample), which a hostile header
// could make gigabytes large. Beyond this the library fails (it has no
// backing store) instead of allocating.
constexpr long kJpegGlueMemoryLimit = 256L << 20;

// Component identifiers of the four-component stream: R, G, B, A, written
// without colour conversion.
constexpr int kJpegGlueRgbaIds[4] = {'R', 'G', 'B', 'A'};

// The standard error manager with its jump target after it.
struct JpegGlueError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// Output of a message: the library's text (at most 200 characters) becomes
// the error service's message.
void JpegGlueOutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  text[kJpegGlueMessageChars - 1] = 0;
  exSetErrorMessage(text);
}

// A fatal library error: its message, then back to the entry's setjmp. The
// entry destroys the library object and answers FALSE.
[[noreturn]] void JpegGlueErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  longjmp(reinterpret_cast<JpegGlueError*>(cinfo->err)->jump, 1);
}

void JpegGlueInitError(JpegGlueError* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = JpegGlueErrorExit;
  err->pub.output_message = JpegGlueOutputMessage;
}

// 5-bit samples are written shifted right by 3 (0 to 31) or masked with
// 0xF8; read back, each is clamped to 31 and shifted left by 3.
inline UINT8 JpegGlueReduce(UINT8 s, bool fiveBits, bool shiftDown) {
  if (!fiveBits) return s;
  return shiftDown ? static_cast<UINT8>(s >> 3) : static_cast<UINT8>(s & 0xF8);
}
inline UINT8 JpegGlueClamp5(UINT8 s) { return s > 31 ? 31 : s; }

// Compression -----------------------------------------------------------

struct JpegGlueCompressJob {
  jpeg_compress_struct cinfo;
  JpegGlueError err;
  jpeg_destination_mgr dest;
  JpegImageRecord* rec;
  int quality;   // the request's, clamped to 0..100
  bool probing;  // the request's buffer is full; the library writes into probe
  JOCTET probe;
};

void JpegGlueInitDestination(j_compress_ptr cinfo) {
  auto* job = static_cast<JpegGlueCompressJob*>(cinfo->client_data);
  cinfo->dest->next_output_byte = job->rec->data;
  cinfo->dest->free_in_buffer = static_cast<size_t>(job->rec->dataBytes);
}

// The destination is the one buffer of the request. The library asks for
// room as soon as its buffer is full, before it knows whether another byte
// follows; so the first time it gets one probe byte, outside the request, to
// tell a stream that fills the buffer exactly from one that does not fit.
// Asked again, the hook refuses: the library cannot suspend a compression,
// so that ends it with an error, and a stream that does not fit is no result.
boolean JpegGlueEmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* job = static_cast<JpegGlueCompressJob*>(cinfo->client_data);
  if (job->probing) return FALSE;
  job->probing = true;
  cinfo->dest->next_output_byte = &job->probe;
  cinfo->dest->free_in_buffer = 1;
  return TRUE;
}

void JpegGlueTermDestination(j_compress_ptr cinfo) {
  auto* job = static_cast<JpegGlueCompressJob*>(cinfo->client_data);
  if (!job->probing)
    job->rec->written = job->rec->dataBytes - static_cast<INT32>(cinfo->dest->free_in_buffer);
  else if (cinfo->dest->free_in_buffer == 1)  // the probe byte is unused: an exact fit
    job->rec->written = job->rec->dataBytes;
  else
    job->rec->written = 0;
}

// Fills one scanline from source row y in the stream's component order.
void JpegGlueBuildRow(const JpegImageRecord* rec, INT32 y, int components, JSAMPLE* row) {
  const UINT8* src = rec->image + static_cast<ptrdiff_t>(y) * rec->imageRowBytes;
  const bool fiveBits = rec->sampleBits == 5;
  const bool shiftDown = rec->scale != 0;
  const INT32 w = rec->width;
  if (components == 1) {
    // Grey: the bytes of an 8-bit source; the red byte of a 32-bit pixel.
    for (INT32 x = 0; x < w; ++x)
      row[x] = JpegGlueReduce(rec->imageBits == 8 ? src[x] : src[x * 4 + 2], fiveBits, shiftDown);
    return;
  }
  // The map's pixels are B, G, R, A in memory; the stream's are R, G, B (A).
  for (INT32 x = 0; x < w; ++x) {
    const UINT8* p = src + x * 4;
    JSAMPLE* q = row + x * components;
    q[0] = JpegGlueReduce(p[2], fiveBits, shiftDown);
    q[1] = JpegGlueReduce(p[1], fiveBits, shiftDown);
    q[2] = JpegGlueReduce(p[0], fiveBits, shiftDown);
    if (components == 4) q[3] = JpegGlueReduce(p[3], fiveBits, shiftDown);
  }
}

// Runs the library; false after any library error or a full destination.
// Holds nothing that a longjmp back here could skip.
bool JpegGlueCompressRun(JpegGlueCompressJob* job) {
  if (setjmp(job->err.jump)) return false;
  jpeg_compress_struct* cinfo = &job->cinfo;
  JpegImageRecord* rec = job->rec;
  jpeg_create_compress(cinfo);
  cinfo->client_data = job;
  cinfo->dest = &job->dest;

  cinfo->image_width = static_cast<JDIMENSION>(rec->width);
  cinfo->image_height = static_cast<JDIMENSION>(rec->height);
  if (rec->grayscale) {
    cinfo->input_components = 1;
    cinfo->in_color_space = JCS_GRAYSCALE;
  } else if (rec->alpha) {
    // Four components stored as they are, identified R, G, B, A.
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_UNKNOWN;
  } else {
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
  }
  jpeg_set_defaults(cinfo);
  if (cinfo->in_color_space == JCS_UNKNOWN)
    for (int ci = 0; ci < 4; ++ci) cinfo->comp_info[ci].component_id = kJpegGlueRgbaIds[ci];
  jpeg_set_quality(cinfo, job->quality, TRUE);  // baseline tables forced
  jpeg_start_compress(cinfo, TRUE);

  const int components = cinfo->input_components;
  JSAMPROW row = static_cast<JSAMPROW>((*cinfo->mem->alloc_large)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, static_cast<size_t>(rec->width) * 4));
  for (INT32 y = 0; y < rec->height; ++y) {
    JpegGlueBuildRow(rec, y, components, row);
    // No row taken: the entropy coder found the destination full.
    if (jpeg_write_scanlines(cinfo, &row, 1) != 1) return false;
  }
  jpeg_finish_compress(cinfo);
  return true;
}

// The source rows the request names lie inside its image bytes.
bool JpegGlueImageFits(const JpegImageRecord* rec, INT32 rows, INT32 columns, INT32 bytesPerPixel) {
  if (!rec->image || rows <= 0 || columns <= 0 || rec->imageBytes <= 0) return false;
  const int64_t rowBytes = static_cast<int64_t>(columns) * bytesPerPixel;
  if (rec->imageRowBytes < rowBytes) return false;
  return (rows - 1) * static_cast<int64_t>(rec->imageRowBytes) + rowBytes <= rec->imageBytes;
}

// Decompression ---------------------------------------------------------

struct JpegGlueDecompressJob {
  jpeg_decompress_struct cinfo;
  JpegGlueError err;
  jpeg_source_mgr src;
  JpegImageRecord* rec;
  bool clearRest;  // the image bytes no pixel reaches are set to 0
};

void JpegGlueInitSource(j_decompress_ptr) {}
void JpegGlueTermSource(j_decompress_ptr) {}

// The whole stream is in the buffer: asking for more is running out of input.
boolean JpegGlueFillInputBuffer(j_decompress_ptr cinfo) {
  ERREXIT(cinfo, kJpegGlueEndOfData);
  return FALSE;
}

void JpegGlueSkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  if (static_cast<unsigned long>(count) > src->bytes_in_buffer) ERREXIT(cinfo, kJpegGlueEndOfData);
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

// TRUE for the four-component stream JpegCompress writes. Without this the
// library would take four components for CMYK (or YCCK after an Adobe
// marker) and convert them.
bool JpegGlueIsRgbaStream(const jpeg_decompress_struct* cinfo) {
  if (cinfo->num_components != 4) return false;
  for (int ci = 0; ci < 4; ++ci)
    if (cinfo->comp_info[ci].component_id != kJpegGlueRgbaIds[ci]) return false;
  return true;
}

// A sample of 8 significant bits: 5-bit samples clamped to 31 and shifted up.
template <bool kFiveBits>
inline UINT8 JpegGlueFull(JSAMPLE s) {
  return kFiveBits ? static_cast<UINT8>(JpegGlueClamp5(s) << 3) : static_cast<UINT8>(s);
}
// A level of 5 bits: 5-bit samples clamped to 31, 8-bit samples shifted down.
template <bool kFiveBits>
inline UINT32 JpegGlueLevel(JSAMPLE s) {
  return kFiveBits ? JpegGlueClamp5(s) : static_cast<UINT32>(s >> 3);
}

// One decoded scanline of kComponents samples a pixel (R, G, B, and A for
// 4) into a destination row of columns pixels; with kAlpha the A samples go
// to the pixels and to the alpha plane's row (when there is a plane). The
// loops are instantiated per form so that the row work stays small beside
// the library's decoding.
template <bool kFiveBits, int kComponents, bool kAlpha>
void JpegGlueStore32(const JSAMPLE* row, INT32 columns, UINT8* dst, UINT8* plane) {
  for (INT32 x = 0; x < columns; ++x) {
    const JSAMPLE* p = row + x * kComponents;
    UINT8* q = dst + x * 4;
    q[0] = JpegGlueFull<kFiveBits>(p[2]);
    q[1] = JpegGlueFull<kFiveBits>(p[1]);
    q[2] = JpegGlueFull<kFiveBits>(p[0]);
    q[3] = kAlpha ? JpegGlueFull<kFiveBits>(p[3]) : 0;
  }
  if (kAlpha && plane)
    for (INT32 x = 0; x < columns; ++x) plane[x] = dst[x * 4 + 3];
}

// 15-bit pixels: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4.
template <bool kFiveBits, int kComponents, bool kAlpha>
void JpegGlueStore16(const JSAMPLE* row, INT32 columns, UINT8* dst, UINT8* plane) {
  for (INT32 x = 0; x < columns; ++x) {
    const JSAMPLE* p = row + x * kComponents;
    const UINT32 c = JpegGlueLevel<kFiveBits>(p[0]) << 10 | JpegGlueLevel<kFiveBits>(p[1]) << 5 |
                     JpegGlueLevel<kFiveBits>(p[2]);
    dst[x * 2] = static_cast<UINT8>(c);
    dst[x * 2 + 1] = static_cast<UINT8>(c >> 8);
  }
  // Clamped as in 32 bits: a lossy 5-bit alpha of 32 must not wrap to 0.
  if (kAlpha && plane)
    for (INT32 x = 0; x < columns; ++x) plane[x] = JpegGlueFull<kFiveBits>(row[x * kComponents + 3]);
}

// Grey levels 0 to 31 from one sample a pixel.
template <bool kFiveBits>
void JpegGlueStore8(const JSAMPLE* row, INT32 columns, UINT8* dst) {
  for (INT32 x = 0; x < columns; ++x) dst[x] = static_cast<UINT8>(JpegGlueLevel<kFiveBits>(row[x]));
}

// 32-bit pixels from the library's B, G, R, X scanline (the commonest
// case: colour into a 32-bit map), the X byte, which the library leaves
// undefined, cleared: B, G, R, 0 as JpegGlueStore32 gives them from R, G,
// B. Four pixels at a time where the processor has SSE2 (the compiler does
// not vectorise the plain loop at -O2), whole words for the rest.
static_assert(std::endian::native == std::endian::little, "a pixel word's top byte is its fourth");
constexpr UINT32 kJpegGlueColorBytes = 0x00FFFFFFu;
void JpegGlueStoreBgrx(const JSAMPLE* row, INT32 columns, UINT8* dst, UINT8*) {
  INT32 x = 0;
#if defined(__SSE2__)
  const __m128i colour = _mm_set1_epi32(static_cast<int>(kJpegGlueColorBytes));
  for (; x + 4 <= columns; x += 4) {
    const __m128i pixels =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + static_cast<ptrdiff_t>(x) * 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + static_cast<ptrdiff_t>(x) * 4),
                     _mm_and_si128(pixels, colour));
  }
#endif
  for (; x < columns; ++x) {
    UINT32 pixel;
    std::memcpy(&pixel, row + static_cast<ptrdiff_t>(x) * 4, 4);
    pixel &= kJpegGlueColorBytes;
    std::memcpy(dst + static_cast<ptrdiff_t>(x) * 4, &pixel, 4);
  }
}

typedef void (*JpegGlueStoreFn)(const JSAMPLE* row, INT32 columns, UINT8* dst, UINT8* plane);

template <bool kFiveBits>
JpegGlueStoreFn JpegGlueChooseStore(INT32 imageBits, int components, bool withAlpha) {
  if (imageBits == 32) {
    if (withAlpha) return JpegGlueStore32<kFiveBits, 4, true>;
    return components == 4 ? JpegGlueStore32<kFiveBits, 4, false> : JpegGlueStore32<kFiveBits, 3, false>;
  }
  if (imageBits == 16) {
    if (withAlpha) return JpegGlueStore16<kFiveBits, 4, true>;
    return components == 4 ? JpegGlueStore16<kFiveBits, 4, false> : JpegGlueStore16<kFiveBits, 3, false>;
  }
  return [](const JSAMPLE* row, INT32 columns, UINT8* dst, UINT8*) {
    JpegGlueStore8<kFiveBits>(row, columns, dst);
  };
}

// Sets to 0 the image bytes that no decoded pixel reached: each decoded
// row's bytes past rowBytes, and the rows past the decoded ones, up to the
// image's byte count.
void JpegGlueClearRest(const JpegImageRecord* rec, INT32 rows, int64_t rowBytes) {
  const int64_t end = rec->imageBytes;
  const int64_t stride = rec->imageRowBytes;
  for (INT32 y = 0; y < rows; ++y) {
    const int64_t from = y * stride + rowBytes;
    const int64_t to = std::min(end, (y + 1) * stride);
    if (to > from) std::memset(rec->image + from, 0, static_cast<size_t>(to - from));
  }
  const int64_t after = rows * stride;
  if (end > after) std::memset(rec->image + after, 0, static_cast<size_t>(end - after));
}

// Runs the library; false after any library error or a request whose rows
// do not fit its image bytes. Holds nothing that a longjmp back here could
// skip.
bool JpegGlueDecompressRun(JpegGlueDecompressJob* job) {
  if (setjmp(job->err.jump)) return false;
  jpeg_decompress_struct* cinfo = &job->cinfo;
  JpegImageRecord* rec = job->rec;
  jpeg_create_decompress(cinfo);
  cinfo->client_data = job;
  cinfo->mem->max_memory_to_use = kJpegGlueMemoryLimit;
  job->src.next_input_byte = rec->data;
  job->src.bytes_in_buffer = static_cast<size_t>(rec->dataBytes);
  job->src.init_source = JpegGlueInitSource;
  job->src.fill_input_buffer = JpegGlueFillInputBuffer;
  job->src.skip_input_data = JpegGlueSkipInputData;
  job->src.resync_to_restart = jpeg_resync_to_restart;
  job->src.term_source = JpegGlueTermSource;
  cinfo->src = &job->src;

  // A stream of tables only holds no image.
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
  const bool rgba = JpegGlueIsRgbaStream(cinfo);
  if (rgba) {
    cinfo->jpeg_color_space = JCS_UNKNOWN;
    cinfo->out_color_space = JCS_UNKNOWN;
  }
  // Colour at 8 bits a sample into 32-bit pixels: the library converts
  // straight into the pixels' byte order (the same samples as R, G, B).
  const bool bgrx = rec->image && !rgba && rec->imageBits == 32 && rec->sampleBits != 5;
  if (rec->image && rec->imageBits == 8) {
    cinfo->out_color_space = JCS_GRAYSCALE;
    rec->alpha = 0;
  } else if (!rgba) {
    // Decoded as RGB: there is no alpha to give.
    cinfo->out_color_space = bgrx ? JCS_EXT_BGRX : JCS_RGB;
    rec->alpha = 0;
  }
  jpeg_start_decompress(cinfo);

  if (!rec->image) {
    rec->width = static_cast<INT32>(cinfo->output_width);
    rec->height = static_cast<INT32>(cinfo->output_height);
    return true;
  }

  // At most the caller's width per row and the caller's rows.
  const INT32 streamWidth = static_cast<INT32>(cinfo->output_width);
  const INT32 columns = rec->width < streamWidth ? rec->width : streamWidth;
  const INT32 streamHeight = static_cast<INT32>(cinfo->output_height);
  const INT32 rows = rec->height < streamHeight ? rec->height : streamHeight;
  const INT32 bytesPerPixel = rec->imageBits / 8;
  if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4) return false;
  if (!JpegGlueImageFits(rec, rows, columns, bytesPerPixel)) return false;
  const int components = cinfo->output_components;
  const bool withAlpha = rec->alpha && components == 4;
  if (rec->imageBits == 8 ? components != 1 : components != 3 && components != 4) return false;
  const JpegGlueStoreFn store = bgrx ? JpegGlueStoreBgrx
                                : rec->sampleBits == 5
                                    ? JpegGlueChooseStore<true>(rec->imageBits, components, withAlpha)
                                    : JpegGlueChooseStore<false>(rec->imageBits, components, withAlpha);

  // One scanline buffer for the whole image, deliberately one byte off any
  // vector alignment: libjpeg-turbo's SIMD colour conversion writes aligned
  // rows with non-temporal stores, which bypass the cache, and reading each
  // row straight back from memory would cost more than the decoding itself.
  void* buffer = (*cinfo->mem->alloc_large)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                            static_cast<size_t>(streamWidth) * 4 + 1);
  JSAMPROW row = static_cast<JSAMPROW>(buffer) + 1;
  while (cinfo->output_scanline < cinfo->output_height) {
    const INT32 y = static_cast<INT32>(cinfo->output_scanline);
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return false;
    if (y < rows)
      store(
          row, columns, rec->image + static_cast<ptrdiff_t>(y) * rec->imageRowBytes,
          withAlpha && rec->alphaPlane ? rec->alphaPlane + static_cast<ptrdiff_t>(y) * rec->width : nullptr);
  }
  jpeg_finish_decompress(cinfo);
  if (job->clearRest) JpegGlueClearRest(rec, rows, static_cast<int64_t>(columns) * bytesPerPixel);
  return true;
}

bool JpegGlueDecompress(JpegImageRecord* rec, bool clearRest) {
  if (!rec || !rec->data || rec->dataBytes <= 0) return false;
  JpegGlueDecompressJob job{};
  job.rec = rec;
  job.clearRest = clearRest;
  JpegGlueInitError(&job.err);
  job.cinfo.err = &job.err.pub;
  const bool ok = JpegGlueDecompressRun(&job);
  // Any warning (corrupt data the library passed over) fails the stream too.
  const bool clean = ok && job.err.pub.num_warnings == 0;
  jpeg_destroy_decompress(&job.cinfo);
  return clean;
}

}  // namespace

BOOL JpegCompress(JpegImageRecord* rec) {
  if (!rec) return FALSE;
  rec->written = 0;
  // A grey stream is taken from 8- or 32-bit pixels, colour only from 32.
  const bool sourceOk = rec->imageBits == 32 || (rec->imageBits == 8 && rec->grayscale);
  if (!sourceOk || !rec->data || rec->dataBytes <= 0 ||
      !JpegGlueImageFits(rec, rec->height, rec->width, rec->imageBits / 8))
    return FALSE;

  JpegGlueCompressJob job{};
  job.rec = rec;
  job.quality = rec->quality < 0 ? 0 : rec->quality > 100 ? 100 : rec->quality;
  JpegGlueInitError(&job.err);
  job.cinfo.err = &job.err.pub;
  job.dest.init_destination = JpegGlueInitDestination;
  job.dest.empty_output_buffer = JpegGlueEmptyOutputBuffer;
  job.dest.term_destination = JpegGlueTermDestination;
  const bool ok = JpegGlueCompressRun(&job);
  jpeg_destroy_compress(&job.cinfo);
  if (!ok) rec->written = 0;
  return rec->written > 0 ? TRUE : FALSE;
}

BOOL JpegDecompress(JpegImageRecord* rec) { return JpegGlueDecompress(rec, false) ? TRUE : FALSE; }

BOOL JpegDecompressCleared(JpegImageRecord* rec) { return JpegGlueDecompress(rec, true) ? TRUE : FALSE; }

// The wavelet codec is not built. Compression answers the source's own
// length, which a caller never keeps (a compressed form must be strictly
// smaller), so the palette form follows; decompression always fails, and the
// texture map raises 12 for it.
INT32 TexSizeLog2(spInstance* host, INT32 n) {
  if (n <= 0) return 0;
  INT32 exponent = static_cast<INT32>(std::bit_width(static_cast<UINT32>(n))) - 1;
  // 1024 pixels a side unless the author allows larger materials.
  if (exponent > 10 && !HostAllowsHirezMaterials(host)) exponent = 10;
  return exponent;
}
