// A user's mouse and keys on the control panel of ControlsFixture, through
// the driver: presses, moves and releases at panel points (each step's
// messages dispatched by the window-system service's loop), keys and typed
// text, and idle steps of the application on the fake clock.
#pragma once

#include "framework/frFrameWindow.h"
#include "platform/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "tests/revuriz/ControlsFixture.h"

class PanelInputFixture : public ControlsFixture {
 protected:
  void SetUp() override {
    ControlsFixture::SetUp();
    platform::InputReset();
    app->pumpWait = FALSE;
  }
  void TearDown() override {
    platform::InputReset();
    ControlsFixture::TearDown();
  }

  POINT ScreenOf(INT32 x, INT32 y) {
    POINT p{x, y};
    ClientToScreen(panel->Native(), &p);
    return p;
  }
  void Down(INT32 x, INT32 y) {
    const POINT p = ScreenOf(x, y);
    platform::InjectMouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    Pump();
  }
  void MoveHeld(INT32 x, INT32 y) {
    const POINT p = ScreenOf(x, y);
    platform::InjectMouse(WM_MOUSEMOVE, p.x, p.y, MK_LBUTTON);
    Pump();
  }
  void Up(INT32 x, INT32 y) {
    const POINT p = ScreenOf(x, y);
    platform::InjectMouse(WM_LBUTTONUP, p.x, p.y, 0);
    Pump();
  }
  // A press and release at one point, then time enough that the next press
  // is no double click.
  void Click(INT32 x, INT32 y) {
    Down(x, y);
    Up(x, y);
    platform::AdvanceFakeClock(2000);
  }
  void DoubleClick(INT32 x, INT32 y) {
    Down(x, y);
    Up(x, y);
    platform::AdvanceFakeClock(50);
    Down(x, y);
    Up(x, y);
    platform::AdvanceFakeClock(2000);
  }
  void Key(INT32 vk, bool control = false) {
    if (control) platform::InjectKey(VK_CONTROL, true);
    platform::InjectKey(vk, true);
    platform::InjectKey(vk, false);
    Pump();
    if (control) platform::InjectKey(VK_CONTROL, false);
    Pump();
  }
  void Type(const char* text) {
    platform::InjectText(text);
    Pump();
  }
  // One step of the application's loop after ms milliseconds: its idle
  // events and idle listeners.
  void IdleAfter(UINT32 ms) {
    platform::AdvanceFakeClock(ms);
    app->PumpOnce();
  }
};
