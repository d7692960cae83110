// The GDI drawing device on pixel ports: its slots' edge cases as one table,
// colours, modes, pen styles and fonts read back from the device context,
// resource pictures, and the shapes scene against the golden pictures that
// draw_shapes_reference.py works out from the drawing rules.
#include "core/render/GdiDrawDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/picture/PngWriter.h"
#include "core/render/rnPortSvc.h"
#include "platform/win/Gdi.h"
#include "support/EngineProbes.h"
#include "support/PngReader.h"
#include "support/TestHost.h"
#include "support/TestPictures.h"

namespace {

// Compared against Pixels(), whose values are 0x00RRGGBB, so the top byte has to be zero here even
// though a device context may report colours with flag bits set there.
constexpr UINT32 kDrawWhite = 0x00FFFFFF;

// A host, a pool and one DIB port of the depth to draw on.
class DrawDevice : public testing::Test {
 protected:
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    svc_ = host_->GetRnPort();
    // The count is taken after the host and pool exist but before the first port, so the
    // difference seen in TearDown comes from what the ports and the test made, not from host
    // start-up.
    gdiBefore_ = platform::GdiLiveObjects();
  }
  void TearDown() override {
    // Ports go first: they were created from pool_ and through the host's port service, and their
    // GDI objects have to be gone before the live count is compared.
    for (rnPort* port : ports_) port->vtbl->Release(port);
    EXPECT_EQ(platform::GdiLiveObjects(), gdiBefore_) << "every GDI object made was deleted";
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }

  // A device on a new port of width x height pixels, all black.
  osDevice* Device(INT32 width, INT32 height, INT32 bytesPerPixel = 4) {
    const INT32 bounds[4] = {0, 0, width, height};
    // The port is remembered in ports_ for two reasons: TearDown releases it, and Port() answers
    // the newest one, so At, Count and Pixels read the device made last.
    rnPort* port = svc_->Ops()->CreatePort(svc_, pool_, bounds, bytesPerPixel, 0, nullptr);
    ports_.push_back(port);
    return port->vtbl->GetDrawDevice(port);
  }
  // Needs an earlier call of Device(), since back() on an empty vector is undefined.
  rnPort* Port() const { return ports_.back(); }

 public:  // read by the cases' checks
  // The last port's pixels as 0x00RRGGBB, rows from the top.
  std::vector<UINT32> Pixels() const {
    rnPort* port = Port();
    // The pixel pointer and row stride are read only between LockPixels and UnlockPixels, and the
    // result is a copy, so callers may go on drawing while they hold it.
    port->vtbl->LockPixels(port);
    std::vector<UINT32> out;
    for (INT32 y = 0; y < port->bounds[3]; ++y)
      for (INT32 x = 0; x < port->bounds[2]; ++x) {
        const UINT8* p = port->pixels + y * port->rowBytes + x * port->bytesPerPixel;
        // Cleared first because a 16-bit port copies only two bytes into it; the other two must be
        // zero before the value is converted.
        UINT32 v = 0;
        std::memcpy(&v, p, static_cast<size_t>(port->bytesPerPixel));
        // The depth is handed over in bits, 32 or 16, so tests compare both kinds of port with the
        // same 24-bit colours.
        out.push_back(platform::GdiPixelTo32(v, 8 * port->bytesPerPixel));
      }
    port->vtbl->UnlockPixels(port);
    return out;
  }
  // Copies the whole port for each call, which is cheap enough at these sizes. The index is row
  // times width plus column: (20, 20) on a 40-wide port is element 820. Coordinates are not
  // checked against the bounds.
  UINT32 At(INT32 x, INT32 y) const { return Pixels()[static_cast<size_t>(y * Port()->bounds[2] + x)]; }
  INT32 Count(UINT32 color) const {
    INT32 n = 0;
    for (UINT32 p : Pixels()) n += p == color;
    return n;
  }

 protected:
  void SavePicture(const std::string& name) const {
    SaveTestPicture("kemra-draw", name, Port()->bounds[2], Port()->bounds[3], Pixels());
  }

  static const osDeviceMethods* Ops(osDevice* d) { return d->vtbl.get(); }

  spInstance* host_ = nullptr;
  Pool* pool_ = nullptr;
  rnPortSvc* svc_ = nullptr;
  std::vector<rnPort*> ports_;
  UINT32 gdiBefore_ = 0;
};

// The edge cases of the slots, each on a fresh black 40 x 40 port.
TEST_F(DrawDevice, SlotEdgeCases) {
  struct Case {
    const char* name;
    // The fixture is passed as a DrawDevice&, through which a derived test class may reach only
    // public members; that is why Pixels, At and Count are public while the rest is protected.
    std::function<void(osDevice*, DrawDevice&)> check;
  };
  const ctColor red{255, 0, 0, 0};
  const Case cases[] = {
      {"MoveTo holds coordinates to 16 bits",
       [](osDevice* d, DrawDevice&) {
         // The values saturate rather than wrap: 100000 cut down to its low 16 bits would read
         // back as -31072, not 32767.
         d->vtbl->MoveTo(d, 100000, -100000);
         INT32 x = 0, y = 0;
         d->vtbl->GetPos(d, &x, &y);
         EXPECT_EQ(x, 32767);
         EXPECT_EQ(y, -32768);
         d->vtbl->GetPos(d, nullptr, &y);  // either output may be absent
       }},
      {"PaintRect fills one further",
       [red](osDevice* d, DrawDevice& t) {
         const INT32 r[4] = {10, 10, 20, 20};
         d->vtbl->PaintRect(d, r, &red);
         // Right and bottom are included, so columns 10 to 20 and rows 10 to 20 are filled, 121
         // pixels, and column 21 is the first one left black.
         EXPECT_EQ(t.Count(0xFF0000), 11 * 11);
         EXPECT_EQ(t.At(20, 20), 0xFF0000u);
         EXPECT_EQ(t.At(21, 20), 0u);
       }},
      {"EraseRect fills the rectangle",
       [](osDevice* d, DrawDevice& t) {
         const INT32 r[4] = {10, 10, 20, 20};
         d->vtbl->EraseRect(d, r);
         // Here right and bottom are excluded: columns and rows 10 to 19 give 100 pixels, and (19,
         // 19) is the last of them.
         EXPECT_EQ(t.Count(kDrawWhite), 10 * 10);
         EXPECT_EQ(t.At(19, 19), kDrawWhite);
       }},
      {"EraseRect and PaintRect far outside clip in bounded time",
       [red](osDevice* d, DrawDevice& t) {
         // The width of this rectangle is 4294967295, which does not fit INT32, and PaintRect's
         // extra column would lie past INT32_MAX. The fills therefore have to clip to the port
         // before they do such arithmetic or loop over rows.
         const INT32 r[4] = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
         d->vtbl->EraseRect(d, r);
         EXPECT_EQ(t.Count(kDrawWhite), 40 * 40);
         d->vtbl->PaintRect(d, r, &red);
         EXPECT_EQ(t.Count(0xFF0000), 40 * 40);
       }},
      {"FrameRect outlines with the pen",
       [](osDevice* d, DrawDevice& t) {
         const INT32 r[4] = {2, 3, 7, 6};
         const ctColor white{255, 255, 255, 0};
         d->vtbl->ForeColor(d, &white, nullptr);
         d->vtbl->FrameRect(d, r);
         // The rectangle is 5 wide and 3 high with right and bottom excluded: two full rows of 5,
         // plus the two ends of the single row between them, make 12 pixels. (4, 4) lies inside
         // and stays black.
         EXPECT_EQ(t.Count(kDrawWhite), 2 * 5 + 2 * 1);
         EXPECT_EQ(t.At(4, 4), 0u);
       }},
      {"PaintPoly past 16 bits draws nothing, FramePoly draws",
       [red](osDevice* d, DrawDevice& t) {
         // 40000 is beyond the 16-bit limit of 32767. Both fills give up on the whole polygon
         // instead of clipping it, which the count of 1600 black pixels shows.
         const POINT far[3] = {{0, 0}, {40000, 0}, {0, 30}};
         d->vtbl->PaintPoly(d, 3, far, &red);
         d->vtbl->ErasePoly(d, 3, far);
         EXPECT_EQ(t.Count(0), 40 * 40);
         const ctColor white{255, 255, 255, 0};
         d->vtbl->ForeColor(d, &white, nullptr);
         d->vtbl->FramePoly(d, 3, far);
         // The top edge alone can light 40 pixels on this port, so a larger count means that
         // another edge was drawn as well.
         EXPECT_GT(t.Count(kDrawWhite), 40);
       }},
      {"DrawMode answers whether it inverted",
       [](osDevice* d, DrawDevice&) {
         // Each answer describes the mode before the call: 0 at first, then 1 because the first
         // call switched inverting on. Mode 7 is taken as plain copying, as the R2_COPYPEN read
         // back afterwards shows.
         EXPECT_EQ(d->vtbl->DrawMode(d, 1), 0);
         EXPECT_EQ(d->vtbl->DrawMode(d, 0), 1);
         EXPECT_EQ(d->vtbl->DrawMode(d, 7), 0);
         EXPECT_EQ(GetROP2(d->dc), R2_COPYPEN);
       }},
      {"inverting lines and fills",
       [red](osDevice* d, DrawDevice& t) {
         // PaintRect's extra row and column make this 10 x 10, hence the 100 white pixels. The
         // line along row 0 then crosses both grounds: white turns black at x = 5, and black turns
         // white at x = 15.
         const INT32 r[4] = {0, 0, 9, 9};
         d->vtbl->DrawMode(d, 1);
         d->vtbl->PaintRect(d, r, &red);  // black becomes white whatever the colour
         EXPECT_EQ(t.Count(kDrawWhite), 100);
         d->vtbl->MoveTo(d, 0, 0);
         d->vtbl->LineTo(d, 20, 0);
         EXPECT_EQ(t.At(5, 0), 0u);
         EXPECT_EQ(t.At(15, 0), kDrawWhite);
       }},
      {"SetDrawState with flags 0 changes nothing",
       [](osDevice* d, DrawDevice&) {
         // The handles themselves are compared later, so even replacing a pen or font by an equal
         // one would count as a change. The fields set below differ from the defaults, to show
         // that the flags alone decide.
         const HGDIOBJ pen = GetCurrentObject(d->dc, OBJ_PEN), font = GetCurrentObject(d->dc, OBJ_FONT);
         const HGDIOBJ brush = GetCurrentObject(d->dc, OBJ_BRUSH);
         osDrawState state{};
         state.foreColor = {9, 9, 9, 9};
         state.drawMode = 1;
         state.fontIndex = 2;
         state.points = 30;
         state.penStyle = 1;
         d->vtbl->SetDrawState(d, &state);
         EXPECT_EQ(GetCurrentObject(d->dc, OBJ_PEN), pen);
         EXPECT_EQ(GetCurrentObject(d->dc, OBJ_FONT), font);
         EXPECT_EQ(GetCurrentObject(d->dc, OBJ_BRUSH), brush);
         EXPECT_EQ(GetROP2(d->dc), R2_COPYPEN);
         EXPECT_EQ(GetTextColor(d->dc), 0u);
       }},
      {"SetDrawState applies what its flags name",
       [](osDevice* d, DrawDevice&) {
         osDrawState state{};
         // dsFont covers three fields together: fontIndex, style and points. The bold weight and
         // the height of 16 pixels for 12 points below come from that one flag.
         state.flags = dsForeColor | dsBackColor | dsDrawMode | dsPenStyle | dsFont;
         state.foreColor = {1, 2, 3, 0};
         state.backColor = {4, 5, 6, 0};
         state.drawMode = 1;
         state.fontIndex = 3;
         state.style = 1;
         state.points = 12;
         state.penStyle = 2;
         d->vtbl->SetDrawState(d, &state);
         // Red sits in the lowest byte and the top byte 0x02 marks a palette-relative colour, so
         // {1, 2, 3} reads back as 0x02030201.
         EXPECT_EQ(GetTextColor(d->dc), 0x02030201u);
         EXPECT_EQ(GetBkColor(d->dc), 0x02060504u);
         EXPECT_EQ(GetROP2(d->dc), R2_NOT);
         // There is no separate getter, so the style is read by setting another one and looking at
         // the answer.
         EXPECT_EQ(d->vtbl->PenStyle(d, 0), 2);
         TEXTMETRICA m{};
         ASSERT_TRUE(GetTextMetricsA(d->dc, &m));
         EXPECT_EQ(m.tmWeight, FW_BOLD);
         EXPECT_EQ(m.tmHeight - m.tmInternalLeading, 16);
       }},
      {"PenStyle answers the previous style and keeps colour and width",
       [](osDevice* d, DrawDevice&) {
         const ctColor blue{0, 0, 255, 0};
         d->vtbl->ForeColor(d, &blue, nullptr);
         EXPECT_EQ(d->vtbl->PenStyle(d, 1), 0);
         EXPECT_EQ(d->vtbl->PenStyle(d, 2), 1);
         // Style 5 is accepted but stored as 0, which the next call reveals by answering 0 as the
         // previous style.
         EXPECT_EQ(d->vtbl->PenStyle(d, 5), 2);
         EXPECT_EQ(d->vtbl->PenStyle(d, 2), 0);
         LOGPEN pen{};
         // 16 is the size of a LOGPEN: style, a two-part width and a colour, 4 bytes each. Blue
         // must still be in the pen after four style changes, so a new pen has to take over the
         // old one's colour.
         ASSERT_EQ(GdiGetPenObject(GetCurrentObject(d->dc, OBJ_PEN), sizeof pen, &pen), 16);
         EXPECT_EQ(pen.lopnStyle, static_cast<uint32_t>(PS_DOT));
         EXPECT_EQ(pen.lopnColor, 0x02FF0000u);
       }},
      {"ForeColor answers the old text colour",
       [red](osDevice* d, DrawDevice&) {
         // Preset to 7 so that a component the call leaves alone can be told from one it writes;
         // the old text colour is black, so red must turn to 0.
         ctColor old{7, 7, 7, 7};
         d->vtbl->ForeColor(d, &red, &old);
         EXPECT_EQ(old.red, 0);
         EXPECT_EQ(old.alpha, 7) << "alpha untouched";
         const ctColor green{0, 200, 0, 0};
         d->vtbl->ForeColor(d, &green, &old);
         EXPECT_EQ(old.red, 255);
         EXPECT_EQ(GetTextColor(d->dc), 0x0200C800u) << "palette-relative";
         d->vtbl->BackColor(d, &red, &old);
         EXPECT_EQ(old.red, 255);
         EXPECT_EQ(old.green, 255) << "white background at first";
       }},
      {"TextLimit cuts to what fits",
       [](osDevice* d, DrawDevice&) {
         // A writable array, because TextLimit shortens the string in place. Each step starts from
         // what the one before left: the full width keeps it all, the width of four characters
         // leaves "Wide", and one pixel less than a "W" leaves nothing.
         CHAR text[] = "Wide text";
         const INT32 full = d->vtbl->TextWidth(d, text, 9);
         d->vtbl->TextLimit(d, full, text);
         EXPECT_STREQ(text, "Wide text");
         const INT32 four = d->vtbl->TextWidth(d, text, 4);
         d->vtbl->TextLimit(d, four, text);
         EXPECT_STREQ(text, "Wide");
         d->vtbl->TextLimit(d, d->vtbl->TextWidth(d, "W", 1) - 1, text);
         EXPECT_STREQ(text, "");
         CHAR empty[] = "";
         d->vtbl->TextLimit(d, -5, empty);
         EXPECT_STREQ(empty, "");
       }},
      {"text reads no further than its zero",
       [](osDevice* d, DrawDevice& t) {
         // The count is only an upper limit: 5 stops at the zero after "ab" and measures like 2,
         // while a negative count measures 0 and draws nothing.
         const CHAR text[] = "ab\0cd";
         EXPECT_EQ(d->vtbl->TextWidth(d, text, 5), d->vtbl->TextWidth(d, text, 2));
         EXPECT_EQ(d->vtbl->TextWidth(d, text, -3), 0);
         const ctColor white{255, 255, 255, 0};
         d->vtbl->ForeColor(d, &white, nullptr);
         d->vtbl->MoveTo(d, 2, 20);
         d->vtbl->TextOut(d, text, -1);
         EXPECT_EQ(t.Count(kDrawWhite), 0);
         d->vtbl->TextOut(d, text, 5);
         INT32 x = 0;
         d->vtbl->GetPos(d, &x, nullptr);
         // TextOut moves the pen by the width of what it drew, so x goes from 2 to 2 plus the
         // width of "ab".
         EXPECT_EQ(x, 2 + d->vtbl->TextWidth(d, text, 2));
         EXPECT_GT(t.Count(kDrawWhite), 0);
       }},
      {"text metrics of the selected font",
       [](osDevice* d, DrawDevice&) {
         // Starting at -1 makes an output that was not written fail its check, including leading,
         // for which 0 is a valid answer.
         INT32 ascent = -1, descent = -1, leading = -1;
         d->vtbl->TextFont(d, 1, 0, 9);
         d->vtbl->TextMetrics(d, &ascent, &descent, &leading);
         EXPECT_GT(ascent, 0);
         EXPECT_GT(descent, 0);
         EXPECT_GE(leading, 0);
         d->vtbl->TextMetrics(d, nullptr, nullptr, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    osDevice* device = Device(40, 40);
    ASSERT_NE(device, nullptr);
    // A failing ASSERT inside a check leaves only that lambda, so the remaining cases still run.
    c.check(device, *this);
  }
}

TEST_F(DrawDevice, PointFontHeights) {
  struct Case {
    INT32 points;
    UINT32 style;
    INT32 pixelHeight;  // the em height the font was made at
  };
  // The heights follow points x 4 / 3 rounded down, so 8 points give 10 pixels. The last row shows
  // the limits: 1 point is raised to 6 pixels, 0 takes the 12 pixels of 9 points, and INT32_MAX
  // stops at 64.
  const Case cases[] = {
      {9, 0, 12},  {8, 0, 10}, {12, 1, 16}, {24, 2, 32},
      {48, 3, 64}, {1, 0, 6},  {0, 0, 12},  {INT32_MAX, 0, 64},
  };
  osDevice* device = Device(4, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points << " points");
    // Without a device context the font must come out at the same height. Measuring still needs a
    // context, so in both rounds the font is selected into the device's own.
    for (HDC dc : {device->dc, HDC{0}}) {
      HFONT font = CreatePointFont(dc, "Arial", c.style, c.points);
      ASSERT_NE(font, 0u);
      HGDIOBJ old = SelectObject(device->dc, font);
      TEXTMETRICA m{};
      ASSERT_TRUE(GetTextMetricsA(device->dc, &m));
      EXPECT_EQ(m.tmHeight - m.tmInternalLeading, c.pixelHeight);
      EXPECT_EQ(m.tmWeight, (c.style & 1) ? FW_BOLD : FW_NORMAL);
      EXPECT_EQ(m.tmItalic, (c.style & 2) ? 1 : 0);
      // The old font is selected back first, since GDI does not delete a font still in use by a
      // context. SelectObject answers the font it displaced, which is the one to delete, and
      // TearDown's count depends on it.
      DeleteObject(SelectObject(device->dc, old));
    }
  }
  // Indices past the table take "Arial": the same widths as index 1.
  const CHAR* text = "Mixed widths";
  device->vtbl->TextFont(device, 1, 0, 12);
  const INT32 arial = device->vtbl->TextWidth(device, text, 12);
  device->vtbl->TextFont(device, 3, 0, 12);
  const INT32 courier = device->vtbl->TextWidth(device, text, 12);
  device->vtbl->TextFont(device, 9, 0, 12);
  EXPECT_EQ(device->vtbl->TextWidth(device, text, 12), arial);
  // Without this the equality above would prove little: if both faces had the same widths, index 9
  // might have taken either.
  EXPECT_NE(courier, arial);
  device->vtbl->TextFontByName(device, "courier", 0, 12);
  EXPECT_EQ(device->vtbl->TextWidth(device, text, 12), courier);
}

// Resources of GdiDrawDevice_test.krc: 5 a 24-bit 3 x 2 picture (red,
// green, blue in both rows), 6 an 8-bit 4 x 3 one, 7 a 32-bit top-down 3 x 2.
TEST_F(DrawDevice, PicturesFromResources) {
  const UINT32 R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
  struct Case {
    const char* name;
    std::function<void(osDevice*)> draw;
    INT32 rect[4];                 // where to look
    std::vector<UINT32> expected;  // rows of the rectangle
  };
  const INT32 small[4] = {1, 1, 5, 4};
  const Case cases[] = {
      {"8-bit copied",
       [&](osDevice* d) { d->vtbl->DrawPicture(d, 6, small, 0); },
       {1, 1, 5, 4},
       {R, G, B, 0, B, G, R, R, G, G, G, B}},
      {"32-bit ANDed over grey",
       [&](osDevice* d) {
         // Each channel keeps different bits, so swapped channels would show. The first picture
         // pixel 0x0A141E ANDed with 0xF00FFF gives 0x00041E; a white pixel leaves the grey as it
         // was and a black one gives 0.
         const ctColor grey{0xF0, 0x0F, 0xFF, 0};
         const INT32 all[4] = {0, 0, 9, 9};
         d->vtbl->PaintRect(d, all, &grey);
         const INT32 r[4] = {1, 1, 4, 3};
         d->vtbl->DrawPicture(d, 7, r, 1);
       },
       {1, 1, 4, 3},
       {0x0A141E & 0xF00FFF, 0x28323C & 0xF00FFF, 0x46505A & 0xF00FFF, 0xF00FFF, 0, 0x804020 & 0xF00FFF}},
      {"24-bit stretched to twice",
       [&](osDevice* d) {
         // One source row of three pixels fills two rows of six. The expected colours are pure, so
         // each pixel is repeated and neighbours are not blended.
         const INT32 target[4] = {0, 0, 6, 2}, source[4] = {0, 0, 3, 1};
         d->vtbl->StretchPicture(d, 5, target, source, 0);
       },
       {0, 0, 6, 2},
       {R, R, G, G, B, B, R, R, G, G, B, B}},
      {"24-bit stretched and ANDed over grey",
       [&](osDevice* d) {
         const ctColor grey{0x80, 0xC0, 0xFF, 0};
         const INT32 all[4] = {0, 0, 9, 9};
         d->vtbl->PaintRect(d, all, &grey);
         const INT32 target[4] = {0, 0, 3, 2}, source[4] = {0, 0, 3, 2};
         d->vtbl->StretchPicture(d, 5, target, source, 1);
       },
       {0, 0, 3, 2},
       {0x800000, 0x00C000, 0x0000FF, 0x800000, 0x00C000, 0x0000FF}},
      {"a missing picture is erased and framed",
       [&](osDevice* d) { d->vtbl->DrawPicture(d, 99, small, 0); },
       {1, 1, 5, 4},
       {0, 0, 0, 0, 0, kDrawWhite, kDrawWhite, 0, 0, 0, 0, 0}},
      {"a missing stretched picture too",
       [&](osDevice* d) {
         // In the expected 4 x 3 pixels the default black pen frames two white ones. An untouched
         // port would be all black and an erased but unframed one all white, so both steps are
         // proved.
         const INT32 target[4] = {1, 1, 5, 4}, source[4] = {0, 0, 1, 1};
         d->vtbl->StretchPicture(d, 70000, target, source, 1);
       },
       {1, 1, 5, 4},
       {0, 0, 0, 0, 0, kDrawWhite, kDrawWhite, 0, 0, 0, 0, 0}},
      {"loaded, drawn and stretched",
       [&](osDevice* d) {
         osPictureHolder* holder = d->vtbl->LoadPicture(d, 5);
         ASSERT_NE(holder, nullptr);
         // The first rectangle takes the top row at its own size. The source then picks the single
         // blue pixel at column 2 and stretches it over 3 x 2 pixels, which gives the six B
         // entries.
         const INT32 r[4] = {0, 0, 3, 1}, target[4] = {0, 1, 3, 3}, source[4] = {2, 0, 3, 1};
         d->vtbl->DrawLoadedPicture(d, holder, r, 0);
         d->vtbl->StretchLoadedPicture(d, holder, target, source, 0);
         // Freed only after both draws, which read from the same holder.
         d->vtbl->FreePicture(d, holder);
         EXPECT_EQ(d->vtbl->LoadPicture(d, 99), nullptr);
       },
       {0, 0, 3, 3},
       {R, G, B, B, B, B, B, B, B}},
      {"no holder: erased and framed",
       [&](osDevice* d) { d->vtbl->DrawLoadedPicture(d, nullptr, small, 0); },
       {1, 1, 5, 4},
       {0, 0, 0, 0, 0, kDrawWhite, kDrawWhite, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    osDevice* device = Device(9, 9);
    c.draw(device);
    std::vector<UINT32> got;
    for (INT32 y = c.rect[1]; y < c.rect[3]; ++y)
      for (INT32 x = c.rect[0]; x < c.rect[2]; ++x) got.push_back(At(x, y));
    EXPECT_EQ(got, c.expected);
  }
}

// The scene of draw_shapes_reference.py, call for call, at both depths.
TEST_F(DrawDevice, ShapesMatchTheGoldenPictures) {
  for (INT32 bytes : {4, 2}) {
    SCOPED_TRACE(testing::Message() << bytes << " bytes per pixel");
    osDevice* d = Device(160, 120, bytes);
    const osDeviceMethods* m = Ops(d);
    // The vector is a temporary that lives until the end of the full call, so its data() may be
    // passed to a slot but must not be kept for a later statement.
    auto rect = [](INT32 l, INT32 t, INT32 r, INT32 b) { return std::vector<INT32>{l, t, r, b}; };
    auto color = [](UINT8 r, UINT8 g, UINT8 b) { return ctColor{r, g, b, 0}; };
    const ctColor c1 = color(200, 0, 0), c2 = color(0, 0, 230), c3 = color(0, 150, 0),
                  c4 = color(230, 0, 230);
    const ctColor c5 = color(40, 200, 200), c6 = color(250, 140, 0), black = color(0, 0, 0);
    const ctColor c7 = color(120, 60, 20), blue = color(0, 0, 255), red = color(255, 0, 0);
    // The edges cross each other, so the picture also fixes how the middle of a self-crossing
    // polygon is filled.
    const POINT star[5] = {{60, 35}, {75, 80}, {40, 50}, {80, 50}, {45, 80}};
    const POINT triangle[3] = {{90, 45}, {150, 55}, {110, 85}};
    const POINT quad[4] = {{95, 90}, {155, 92}, {150, 118}, {100, 110}};
    const POINT square[4] = {{5, 62}, {35, 62}, {35, 88}, {5, 88}};
    // New ports are black, so the ground is made white first. The order of the calls below matters
    // as well: later shapes cover earlier ones, and the inverted ones depend on what lies beneath.
    m->EraseRect(d, rect(0, 0, 160, 120).data());
    m->ForeColor(d, &c1, nullptr);
    m->FrameRect(d, rect(5, 5, 40, 30).data());
    m->PaintRect(d, rect(45, 5, 80, 30).data(), &c2);
    m->ForeColor(d, &c3, nullptr);
    m->FrameOval(d, rect(85, 5, 130, 40).data());
    m->PaintOval(d, rect(135, 5, 158, 26).data(), &c4);
    m->PaintOval(d, rect(8, 34, 41, 59).data(), &c5);
    m->EraseOval(d, rect(14, 40, 35, 53).data());
    m->PaintPoly(d, 5, star, &c6);
    m->ForeColor(d, &black, nullptr);
    m->FramePoly(d, 3, triangle);
    m->PaintPoly(d, 4, quad, &c7);
    // The style stays in force until the next PenStyle, also across ForeColor, so both the line
    // and the square below use it.
    m->PenStyle(d, 1);
    m->ForeColor(d, &blue, nullptr);
    m->MoveTo(d, 3, 95);
    m->LineTo(d, 150, 100);
    m->FramePoly(d, 4, square);
    m->PenStyle(d, 2);
    m->MoveTo(d, 3, 115);
    m->LineTo(d, 90, 60);
    m->PenStyle(d, 0);
    // While inverting, the black given to PaintRect is without effect; the result depends on the
    // pixels already there, so these two calls have to come after the shapes they cross.
    m->DrawMode(d, 1);
    m->MoveTo(d, 0, 0);
    m->LineTo(d, 159, 119);
    m->PaintRect(d, rect(120, 30, 145, 50).data(), &black);
    m->DrawMode(d, 0);
    m->ForeColor(d, &red, nullptr);
    // The narrowest frames: 1 x 1 and 1 x 10 pixels, where the left and right sides fall on the
    // same column.
    m->FrameRect(d, rect(150, 70, 151, 71).data());
    m->FrameRect(d, rect(152, 70, 153, 80).data());
    const std::string name = bytes == 4 ? "shapes32" : "shapes16";
    // Saved before the comparison, so the picture is there to look at when the test fails.
    SavePicture(name);
    PngImage golden;
    ASSERT_TRUE(ReadPng(std::string(KEMRA_RENDER_DATA) + "/" + name + ".png", &golden));
    // The size checks stop the test here, because the loop indexes golden.rgb by the port's pixel
    // count.
    ASSERT_EQ(golden.width, 160);
    ASSERT_EQ(golden.height, 120);
    const std::vector<UINT32> pixels = Pixels();
    INT32 differ = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const UINT32 want =
          UINT32{golden.rgb[3 * i]} << 16 | golden.rgb[3 * i + 1] << 8 | golden.rgb[3 * i + 2];
      // The comparison short-circuits, so differ counts only wrong pixels. It counts all of them,
      // but only the first five are reported one by one.
      if (pixels[i] != want && differ++ < 5)
        ADD_FAILURE() << "pixel " << i % 160 << ", " << i / 160 << ": " << std::hex << pixels[i] << " not "
                      << want;
    }
    EXPECT_EQ(differ, 0);
  }
}

// Declared ahead of the include, whose kTextMetricsCases is read as this type. The last field is
// the width of the whole kPangram in that font.
struct TextMetricsCase {
  INT32 font, points, style, ascent, descent, leading, pangramWidth;
};
#include "render/TextMetricsReference.inc"

// Changing this string invalidates the reference widths and the golden text pictures. The axis
// label test of the software renderer also looks up x, y and z by their place in it.
constexpr CHAR kPangram[] = "The quick brown fox jumps over the lazy dog 0123456789!?";

TEST_F(DrawDevice, TextMetricsMatchTheReference) {
  osDevice* d = Device(4, 4);
  for (const TextMetricsCase& c : kTextMetricsCases) {
    SCOPED_TRACE(testing::Message() << "font " << c.font << ", " << c.points << " points, style " << c.style);
    d->vtbl->TextFont(d, static_cast<UINT32>(c.font), static_cast<UINT32>(c.style), c.points);
    INT32 ascent = 0, descent = 0, leading = 0;
    d->vtbl->TextMetrics(d, &ascent, &descent, &leading);
    EXPECT_EQ(ascent, c.ascent);
    EXPECT_EQ(descent, c.descent);
    EXPECT_EQ(leading, c.leading);
    // sizeof counts the closing zero, which is not part of the text.
    EXPECT_EQ(d->vtbl->TextWidth(d, kPangram, sizeof kPangram - 1), c.pangramWidth);
  }
}

// The pictures of draw_text_reference.py: per face, size and style the
// pangram and code page 1252's upper half, 32 characters a line.
TEST_F(DrawDevice, TextMatchesTheGoldenPictures) {
  const struct {
    UINT32 index;
    const char* name;
  } faces[] = {{1, "text_sans"}, {2, "text_serif"}, {3, "text_mono"}};
  for (const auto& face : faces) {
    SCOPED_TRACE(face.name);
    PngImage golden;
    ASSERT_TRUE(ReadPng(std::string(KEMRA_RENDER_DATA) + "/" + face.name + ".png", &golden));
    // The port takes its size from the golden picture, so the two pixel arrays line up index for
    // index.
    osDevice* d = Device(golden.width, golden.height);
    const INT32 all[4] = {0, 0, golden.width, golden.height};
    d->vtbl->EraseRect(d, all);
    INT32 y = 4;
    // Sizes outside and styles inside is the layout of the golden pictures. The axis label test
    // relies on it too: it skips three styles of five lines at 8 points to reach the 9-point
    // pangram.
    for (INT32 points : {8, 9, 10, 12, 24})
      for (UINT32 style : {0u, 1u, 2u}) {
        d->vtbl->TextFont(d, face.index, style, points);
        INT32 ascent = 0, descent = 0, leading = 0;
        d->vtbl->TextMetrics(d, &ascent, &descent, &leading);
        std::vector<std::string> lines{kPangram};
        // 0x80 to 0xFF in steps of 32 gives four lines, five with the pangram. None of these
        // characters is zero, so c_str() carries each line whole.
        for (INT32 c = 0x80; c < 0x100; c += 32) {
          std::string line;
          for (INT32 k = c; k < c + 32; ++k) line += static_cast<char>(k);
          lines.push_back(line);
        }
        for (const std::string& line : lines) {
          // The pen's y is the baseline, so the ascent is added to the line's top; the next top
          // follows after ascent, descent and leading.
          d->vtbl->MoveTo(d, 4, y + ascent);
          d->vtbl->TextString(d, line.c_str());
          y += ascent + descent + leading;
        }
      }
    SavePicture(face.name);
    const std::vector<UINT32> pixels = Pixels();
    INT32 differ = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const UINT32 want =
          UINT32{golden.rgb[3 * i]} << 16 | golden.rgb[3 * i + 1] << 8 | golden.rgb[3 * i + 2];
      if (pixels[i] != want && differ++ < 5)
        ADD_FAILURE() << "pixel " << i % static_cast<size_t>(golden.width) << ", "
                      << i / static_cast<size_t>(golden.width) << ": " << std::hex << pixels[i] << " not "
                      << want;
    }
    EXPECT_EQ(differ, 0);
  }
}

// Not a check: the glyph sheet of every face and weight at 16 pixels (12
// points), written for a person to look at (KEMRA_PNG_DIR, or the test's
// temporary folder).
TEST_F(DrawDevice, GlyphSheetForALook) {
  // Sixteen columns of 24 pixels, and six blocks (three faces, two weights) of 15 rows of 22
  // pixels, with 8 pixels of margin: 392 x 1988. Each block uses 14 rows for glyphs and leaves one
  // blank.
  osDevice* d = Device(16 * 24 + 8, 6 * 15 * 22 + 8);
  const INT32 all[4] = {0, 0, Port()->bounds[2], Port()->bounds[3]};
  d->vtbl->EraseRect(d, all);
  INT32 y = 4;
  for (UINT32 face = 1; face <= 3; ++face)
    for (UINT32 bold = 0; bold <= 1; ++bold) {
      d->vtbl->TextFont(d, face, bold, 12);
      for (INT32 row = 0; row < 14; ++row, y += 22)
        for (INT32 column = 0; column < 16; ++column) {
          // Codes run from 32 to 32 + 16 x 13 + 15 = 255. The second element ends the
          // one-character string that TextString reads.
          const CHAR c[2] = {static_cast<CHAR>(32 + 16 * row + column), 0};
          d->vtbl->MoveTo(d, 4 + 24 * column, y + 16);
          d->vtbl->TextString(d, c);
        }
      y += 22;
    }
  SavePicture("glyph_sheet");
}

}  // namespace
