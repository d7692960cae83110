// The bandwidth dialog: each line sums the samples of one interval (one
// sample per 2 seconds of stream) and divides the bits by the interval's
// milliseconds, which gives kilobits per second.
#include "revuriz/project/BandwidthDialog.h"

#include <algorithm>
#include <cstdio>

#include "builder/blPackage.h"
#include "core/kernel/frEvent.h"
#include "core/objects/uArray.h"
#include "framework/frButton.h"
#include "framework/frListBox.h"
#include "framework/frWidget.h"

// Tabulates a package's bit rate samples in a list box and lets two radio buttons switch the
// interval. The constructor selects "10 sec" before it calls FillList, which reads the interval
// from that button. OnItem updates both buttons and calls FillList again, so the list is rebuilt
// from the samples each time. A null package gives an empty list and a caption without a name.
BandwidthDialog::BandwidthDialog(blPackage* shown) : frDialog(kBandwidthDialogId, TRUE, 0), package(shown) {
  if (frWindow* two = FindChild(kBandwidthTwoSecItem)) static_cast<frButton*>(two)->SetValue(0);
  if (frWindow* ten = FindChild(kBandwidthTenSecItem)) static_cast<frButton*>(ten)->SetValue(1);
  FillList();
  CHAR name[blNameSize] = "";
  if (package) package->Ops()->GetName(package, name);
  CHAR caption[blNameSize + 16];
  std::snprintf(caption, sizeof caption, "%s Bandwidth", name);
  SetText(caption);
}

void BandwidthDialog::FillList() {
  frWindow* w = FindChild(kBandwidthListItem);
  if (!w || !w->IsKindOf(kTagFlst)) return;
  auto* list = static_cast<frListBox*>(w);
  list->Reset();
  uArray* rates = package ? package->rates.get() : nullptr;
  if (!rates || rates->numElems <= 0) return;
  frWindow* ten = FindChild(kBandwidthTenSecItem);
  const INT32 interval = ten && static_cast<frButton*>(ten)->GetValue() != 0 ? 10 : 2;
  const INT32 perLine = interval / 2;
  list->AddString("\t(kbps)", 0);
  list->AddString("Time\tBvr+Snd\tBvr\tSnd", 0);
  // Sums are 64-bit: five samples of bits overflow 32. A negative duration
  // counts as 0, so the time never runs backwards.
  const INT32 count = rates->numElems;
  int64_t a = 0;
  // The inner loop advances i, and the last line may hold fewer samples than the others.
  for (INT32 i = 0; i < count;) {
    int64_t b = a, behave = 0, sound = 0;
    for (INT32 k = 0; k < perLine && i < count; ++k, ++i) {
      const auto* e = static_cast<const blBitRateElem*>(rates->Ops()->GetElemPtr(rates, i));
      b += std::max<INT32>(e->msec, 0);
      behave += e->behaveBits;
      sound += e->soundBits;
    }
    double bvr = static_cast<double>(behave), snd = static_cast<double>(sound);
    double both = static_cast<double>(behave + sound);
    // Guards the division when the interval has no duration. Bits per millisecond equal kilobits
    // per second: 120000 bits over 2000 ms show as 60.0.
    if (b > a) {
      const double span = static_cast<double>(b - a);
      bvr /= span;
      snd /= span;
      both /= span;
    }
    CHAR line[128];
    // The time shown is the line's start, cut to whole seconds.
    std::snprintf(line, sizeof line, "%4lld\t%4.1f\t%4.1f\t%4.1f", static_cast<long long>(a / 1000), both,
                  bvr, snd);
    list->AddString(line, 0);
    a = b;
  }
}

void BandwidthDialog::OnItem(frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
  if (!sender || !sender->IsKindOf(kTagWidg)) return;
  const INT32 item = static_cast<frWidget*>(sender)->controlId;
  if (item == kBandwidthOkItem) {
    EndModal(1);
    return;
  }
  if (item != kBandwidthTwoSecItem && item != kBandwidthTenSecItem) return;
  // Both buttons are set before the refill, because FillList reads the "10 sec" one.
  if (frWindow* two = FindChild(kBandwidthTwoSecItem))
    static_cast<frButton*>(two)->SetValue(item == kBandwidthTwoSecItem ? 1 : 0);
  if (frWindow* ten = FindChild(kBandwidthTenSecItem))
    static_cast<frButton*>(ten)->SetValue(item == kBandwidthTenSecItem ? 1 : 0);
  FillList();
}

void ShowBandwidth(blPackage* package) {
  auto* dialog = new BandwidthDialog(package);
  // Returns only once the dialog has ended, so it can be deleted right after.
  dialog->RunModal(nullptr);
  delete dialog;
}
