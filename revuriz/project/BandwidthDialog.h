// BandwidthDialog: the table of a stream package's bit rate over time
// (dialog 260), one line per interval of 2 or 10 seconds from the
// package's stream block samples. The project command "&Show Bandwidth..."
// runs it modally.
#pragma once

#include "framework/frDialog.h"

struct blPackage;

constexpr UINT32 kBandwidthDialogId = 260;
// Controls by position.
constexpr INT32 kBandwidthOkItem = 1;
constexpr INT32 kBandwidthListItem = 2;
constexpr INT32 kBandwidthTwoSecItem = 3;
constexpr INT32 kBandwidthTenSecItem = 4;

class BandwidthDialog : public frDialog {
 public:
  // The modal dialog 260 captioned "<name> Bandwidth", "10 sec" selected
  // and the list filled.
  explicit BandwidthDialog(blPackage* package);

  // Either radio button selects itself and refills the list; OK ends.
  void OnItem(frEvent* event) override;
  // Empties the list and tabulates the samples at the interval the radio
  // buttons select: 10 seconds with "10 sec", else 2.
  void FillList();

  // Fields.
  blPackage* package = nullptr;  // the package shown, not owned
};

// The project command: runs the dialog on the package, then destroys it.
void ShowBandwidth(blPackage* package);
