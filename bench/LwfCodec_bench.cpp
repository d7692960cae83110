// The LWF wavelet codec against libjpeg-turbo (its 6b interface) on the
// photographs bench/setup-lwf prepares (bench/lwf-photos; skipped when
// absent). Per picture and JPEG quality 10 to 90: the JPEG's size in bits
// per pixel and PSNR, then our encoder with that size as its target (coder
// quality 1024, 6 levels; colour pictures in colour space 6, grey in 1, and
// the texture path's colour space 5 with an opaque alpha beside), its PSNR,
// and our encode and decode times over libjpeg-turbo's. One run prints the
// whole table (BM_LwfAgainstJpeg, one iteration).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/picture/JpegLib.h"
#include "core/picture/lwf/LwfCodec.h"

namespace {

typedef std::vector<UINT8> LwfBenchBytes;

struct LwfBenchPicture {
  std::string name;
  INT32 width = 0, height = 0, channels = 0;
  LwfBenchBytes pixels;
};

// A binary PGM (P5) or PPM (P6) with 255 as its largest value.
bool LwfBenchRead(const std::string& path, LwfBenchPicture* p) {
  // Opened as binary so that no byte of the pixel data is translated on the way in.
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic >> p->width >> p->height >> maxval) || maxval != 255) return false;
  // Takes the single whitespace byte that ends the header. The pixels start right behind it, so
  // without this step they would all be shifted by one byte.
  in.get();
  // The magic decides the bytes per pixel. Anything but P6 or P5 gives 0 and is turned down on the
  // next line.
  p->channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
  if (!p->channels) return false;
  p->pixels.resize(static_cast<size_t>(p->width) * p->height * p->channels);
  in.read(reinterpret_cast<char*>(p->pixels.data()), static_cast<std::streamsize>(p->pixels.size()));
  // A file shorter than its header promises sets the stream's fail state, so a truncated picture
  // reads as false.
  return static_cast<bool>(in);
}

// Compares over the length of a, so b must hold at least as many bytes. With a stride, just the
// first used bytes of each group count: stride 4 and used 3 leave out indexes 3, 7, 11 and so on.
// Stride 0 counts all bytes.
double LwfBenchPsnr(const LwfBenchBytes& a, const LwfBenchBytes& b, INT32 stride = 0, INT32 used = 0) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (stride && static_cast<INT32>(i % stride) >= used) continue;
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
    ++n;
  }
  // Equal inputs would divide by zero, so they get a fixed 99 dB. If all bytes differ by 1, sum
  // equals n and the result is 10 * log10(65025), about 48.13 dB.
  return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / sum);
}

// Seconds per call, repeated for at least 50 ms.
template <typename F>
double LwfBenchTime(F&& f) {
  using Clock = std::chrono::steady_clock;
  // The loop tests its time after the call, so f runs at least once and runs is never 0 in the
  // division. A call of 20 ms is made three times (60 ms) and gives 60 / 3 = 20 ms.
  int runs = 0;
  const auto start = Clock::now();
  double seconds = 0;
  do {
    f();
    ++runs;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (seconds < 0.05);
  return seconds / runs;
}

// Compresses in memory and returns a copy of the stream. The JPEG's length later becomes the size
// target of the LWF encoder.
LwfBenchBytes LwfBenchJpegEncode(const LwfBenchPicture& p, int quality) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error manager has to be in place before the compressor is created, since creation already
  // reports through it. The standard one ends the process on a fatal error.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // A null buffer of size 0 makes jpeg_mem_dest allocate its own and grow it as needed. Both
  // variables must outlive the compression, as finishing writes the final pointer and size into
  // them.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(p.width);
  c.image_height = static_cast<JDIMENSION>(p.height);
  c.input_components = p.channels;
  c.in_color_space = p.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // The defaults are chosen from in_color_space, so that is set before. The quality comes after,
  // because the defaults would overwrite its quantization tables.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, 1);
  jpeg_start_compress(&c, 1);
  // The library advances next_scanline itself as rows are written, so it serves as both loop
  // counter and row index.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row =
        const_cast<UINT8*>(p.pixels.data()) + static_cast<size_t>(c.next_scanline) * p.width * p.channels;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // Copied before the free below: the buffer came from the library's malloc, and
  // jpeg_destroy_compress does not release it.
  LwfBenchBytes bytes(out, out + size);
  free(out);
  return bytes;
}

LwfBenchBytes LwfBenchJpegDecode(const LwfBenchBytes& jpeg, const LwfBenchPicture& p) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&d, 1);
  jpeg_start_decompress(&d);
  // Sized from the picture, not from the JPEG's header, so the stream must have been made from
  // this same p.
  LwfBenchBytes out(static_cast<size_t>(p.width) * p.height * p.channels);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out.data() + static_cast<size_t>(d.output_scanline) * p.width * p.channels;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

// Work buffers kept between runs (cleared before each use, as the codec asks).
struct LwfBenchWork {
  // The sizes in wb must be filled in by the codec before Give is called. Its pointers lead into
  // mem, so the struct has to stay in place and alive while the codec works.
  LwfWorkBuffers wb{};
  std::vector<uint64_t> mem[kLwfWorkBuffers];
  void Give(int i) {
    // Rounds the byte size up to whole 8-byte words, which also aligns the buffer: 13 bytes become
    // (13 + 7) / 8 = 2 words. The assign clears old contents too.
    mem[i].assign((static_cast<size_t>(wb.sizes[i]) + 7) / 8, 0);
    wb.buffers[i] = wb.sizes[i] ? mem[i].data() : nullptr;
  }
};

// Encodes the whole picture in one call and returns the stream, or an empty vector when the codec
// reports an error (a nonzero result).
LwfBenchBytes LwfBenchEncode(const LwfBenchBytes& pixels, INT32 w, INT32 h, INT16 format, INT32 bpp, INT16 cs,
                             INT32 target) {
  // Height comes before width here. Rows are packed without padding, so the row pitch is w * bpp.
  LwfImage image{h, w, const_cast<UINT8*>(pixels.data()), w * bpp, format, 1, 1, 0};
  // Room beyond the target: a target of 10,000 bytes gets a buffer of 14,096.
  LwfBenchBytes out(static_cast<size_t>(target) + 4096);
  LwfEncodeParams params{};
  params.endRow = h;
  params.callFlags = 3;
  params.output = out.data();
  params.capacity = static_cast<INT32>(out.size());
  params.sizeTarget = target;
  params.coderQuality = 1024;
  params.levels = 6;
  params.codingFlags = 1;
  params.colourSpace = cs;
  // Made anew on each call, so allocating and clearing the buffers counts in the measured encode
  // time.
  LwfBenchWork work;
  if (LwfEncodeWorkSizes(&image, &params, &work.wb)) return {};
  for (int i = 0; i < kLwfWorkBuffers; ++i) work.Give(i);
  if (LwfEncode(&image, &params, &work.wb)) return {};
  // Cut from the capacity to the bytes really written, since the decoder takes its input length
  // from the vector's size.
  out.resize(static_cast<size_t>(params.bytesWritten));
  return out;
}

LwfBenchBytes LwfBenchDecode(const LwfBenchBytes& stream, INT32 w, INT32 h, INT16 format, INT32 bpp) {
  LwfBenchWork work;
  LwfDecodeParams params{};
  params.input = stream.data();
  params.inputLength = static_cast<INT32>(stream.size());
  params.qualityLimit = 1024;
  // Buffer 3 has to be there before the stream's header is read, while the other sizes come from
  // LwfDecodeWorkSizes after it. Hence the buffers are handed out in two steps.
  LwfDecodeStart(&work.wb);
  work.Give(3);
  LwfInfo info;
  if (LwfReadInfo(&info, &params, &work.wb)) return {};
  LwfBenchBytes out(static_cast<size_t>(w) * h * bpp);
  LwfImage image{h, w, out.data(), w * bpp, format, 0, 0, 0};
  if (LwfDecodeWorkSizes(&image, &params, &work.wb)) return {};
  // Buffer 3 is passed over because Give would clear it after LwfReadInfo has already worked with
  // it.
  for (int i = 0; i < kLwfWorkBuffers; ++i)
    if (i != 3) work.Give(i);
  params.callFlags = 3;
  params.endRow = h;
  if (LwfDecode(&image, &params, &work.wb)) return {};
  return out;
}

void LwfBenchPicturePrint(const LwfBenchPicture& p) {
  const bool colour = p.channels == 3;
  const INT16 format = colour ? kLwfRgb8 : kLwfGrey8;
  const INT16 cs = colour ? 6 : 1;
  // The texture path: four components, alpha opaque.
  LwfBenchBytes rgba;
  // Stays empty for grey pictures, which have no colour space 5 column.
  if (colour)
    for (size_t i = 0; i < p.pixels.size(); i += 3)
      rgba.insert(rgba.end(), {p.pixels[i], p.pixels[i + 1], p.pixels[i + 2], 255});
  const double pixels = static_cast<double>(p.width) * p.height;
  std::printf("\n%s, %d x %d %s\n", p.name.c_str(), p.width, p.height,
              colour ? "RGB (colour space 6)" : "grey (colour space 1)");
  std::printf("  jpeg q   bpp   PSNR jpeg  PSNR lwf  %s enc ratio  dec ratio\n",
              colour ? "PSNR cs5" : "        ");
  for (int q = 10; q <= 90; q += 10) {
    const LwfBenchBytes jpeg = LwfBenchJpegEncode(p, q);
    const LwfBenchBytes jpegOut = LwfBenchJpegDecode(jpeg, p);
    // The JPEG's byte count is the LWF target, so both PSNR figures in a row belong to about the
    // same file size.
    const INT32 target = static_cast<INT32>(jpeg.size());
    const LwfBenchBytes lwf = LwfBenchEncode(p.pixels, p.width, p.height, format, p.channels, cs, target);
    const LwfBenchBytes lwfOut = LwfBenchDecode(lwf, p.width, p.height, format, p.channels);
    // The timed calls repeat the work done above on the same inputs. DoNotOptimize keeps the
    // compiler from dropping results nobody reads.
    const double jpegEnc = LwfBenchTime([&] { benchmark::DoNotOptimize(LwfBenchJpegEncode(p, q)); });
    const double jpegDec = LwfBenchTime([&] { benchmark::DoNotOptimize(LwfBenchJpegDecode(jpeg, p)); });
    const double lwfEnc = LwfBenchTime([&] {
      benchmark::DoNotOptimize(LwfBenchEncode(p.pixels, p.width, p.height, format, p.channels, cs, target));
    });
    const double lwfDec = LwfBenchTime(
        [&] { benchmark::DoNotOptimize(LwfBenchDecode(lwf, p.width, p.height, format, p.channels)); });
    char cs5[16] = "";
    if (colour) {
      const LwfBenchBytes four = LwfBenchEncode(rgba, p.width, p.height, kLwfFour8, 4, 5, target);
      // Stride 4 with 3 used leaves the constant alpha out, so this figure can be compared with
      // the three-channel ones.
      std::snprintf(cs5, sizeof cs5, "%7.2f",
                    LwfBenchPsnr(rgba, LwfBenchDecode(four, p.width, p.height, kLwfFour8, 4), 4, 3));
    }
    // Bits per pixel are 8 * bytes / pixels: 32,768 bytes for 512 x 512 give 1.00. A time ratio
    // above 1 means LWF is slower than libjpeg-turbo.
    std::printf("  %6d %5.2f %10.2f %9.2f  %8s %9.2f %10.2f\n", q, 8.0 * jpeg.size() / pixels,
                LwfBenchPsnr(p.pixels, jpegOut), LwfBenchPsnr(p.pixels, lwfOut), cs5, lwfEnc / jpegEnc,
                lwfDec / jpegDec);
  }
}

void BM_LwfAgainstJpeg(benchmark::State& state) {
  const std::string folder = std::string(KEMRA_BENCH_DIR) + "/lwf-photos/";
  const char* names[] = {"astronaut512.ppm",  "astronaut256half.ppm", "camera512.pgm",
                         "camera256half.pgm", "coffee256.ppm",        "chelsea256.ppm"};
  for (auto _ : state) {
    int found = 0;
    for (const char* name : names) {
      LwfBenchPicture p;
      p.name = name;
      // A missing file and one in another format are skipped alike. The run is an error only if
      // none of the names could be read.
      if (!LwfBenchRead(folder + name, &p)) continue;
      ++found;
      LwfBenchPicturePrint(p);
    }
    if (!found) state.SkipWithError("no photographs: run bench/setup-lwf");
  }
}
// The time the library reports covers reading, all measuring loops and printing together. The
// figures that matter are in the printed table.
BENCHMARK(BM_LwfAgainstJpeg)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
