// The level display: the labelled pictures, the fade arithmetic on the tick count (a wrap of
// the counter included), the display pump's drops, a close request during a display, and the
// toast mode. Frames are observed where the window system receives them (OverlayRecorder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "app/Common.h"
#include "app/LevelFade.h"
#include "app/Main.h"
#include "app/gs/text_painter.h"
#include "platform/gdi32/gdi_text.h"
#include "tests/app/app_test_support.h"

namespace skyramp {
namespace {

using namespace platform;
using testing::AppFixture;
using testing::EventLog;
using testing::FakeAcpi;
using testing::OverlayRecorder;
using Levels = std::vector<std::int32_t>;
using Alphas = std::vector<int>;

// The main form with every message that reaches its Dispatch noted.
class TWatchedMainForm : public TMainForm {
 public:
  using TMainForm::TMainForm;
  std::vector<UINT> dispatched;

 protected:
  void Dispatch(vcl::TMessage& message) override {
    dispatched.push_back(message.Msg);
    TMainForm::Dispatch(message);
  }
};

// Acts from inside a display: a window whose message posts itself again, so that the display
// pump, which takes one message per pass, dispatches it on every pass while nothing else
// waits. At each dispatch the clock is set to the next of `ticks` (once they are used up it
// moves on by `then`), and the action for that dispatch runs.
class DisplayScript final : public WindowHandler {
 public:
  static constexpr UINT kStep = WM_USER + 300;

  explicit DisplayScript(platform::testing::FakeClock& clock) : clock_(clock) {
    window_ = CreateWindowExW(0, L"DisplayScript", L"", WS_POPUP, 0, 0, 1, 1, HWND{}, this);
  }
  ~DisplayScript() override { DestroyWindow(window_); }
  DisplayScript(const DisplayScript&) = delete;
  DisplayScript& operator=(const DisplayScript&) = delete;

  void Start() {
    running_ = true;
    PostMessageW(window_, kStep, 0, 0);
  }
  void Stop() { running_ = false; }

  std::vector<DWORD> ticks;
  DWORD then = 0;
  std::map<std::size_t, std::function<void()>> actions;

  LRESULT WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message != kStep) {
      return DefWindowProcW(window, message, wparam, lparam);
    }
    if (!running_) {
      return 0;
    }
    if (pass_ < ticks.size()) {
      clock_.Set(ticks[pass_]);
    } else {
      clock_.Advance(then);
    }
    if (const auto action = actions.find(pass_); action != actions.end()) {
      action->second();
    }
    ++pass_;
    if (running_) {
      PostMessageW(window_, kStep, 0, 0);
    }
    return 0;
  }

 private:
  platform::testing::FakeClock& clock_;
  HWND window_{};
  bool running_ = false;
  std::size_t pass_ = 0;
};

struct DisplayFixture : AppFixture {
  DisplayFixture() {
    AddHidLink(false);
    form = &application.CreateForm<TWatchedMainForm>(
        MainFormLinks{FakeAcpi::Operations(), testing::FakeService::Operations()});
    EventLog::Clear();
    OverlayRecorder::Reset();
  }
  void Show(LPARAM level) { Send(*form, UM_SHOW_LEVEL, MESSAGE_TAG, level); }

  TWatchedMainForm* form = nullptr;
};

TEST(LevelDisplay, TheFadeCurveTruncatesItsAlphas) {
  const struct {
    DWORD elapsed;
    int in;
    int out;
  } cases[] = {
      {0, 0, 255},    {1, 0, 254},   {50, 17, 234}, {100, 63, 178}, {150, 127, 102},
      {200, 191, 25}, {218, 210, 2}, {219, 211, 0}, {250, 237, 0},  {299, 254, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FadeInAlpha(c.elapsed), c.in) << c.elapsed;
    EXPECT_EQ(FadeOutAlpha(c.elapsed), c.out) << c.elapsed;
  }
  // From 219 ms on the fade-out presents alpha 0; before it never does.
  for (DWORD elapsed = 0; elapsed < kFadeOutTime; ++elapsed) {
    EXPECT_EQ(FadeOutAlpha(elapsed) == 0, elapsed >= 219) << elapsed;
  }
  // Elapsed time survives a wrap of the tick counter.
  EXPECT_EQ(TicksSince(0xFFFFFF00u, 0x00000010u), 0x110u);
}

TEST(LevelDisplay, FramesFollowTheTickCountAcrossAWrapOfTheCounter) {
  DisplayFixture app;
  app.clock.SetAutoStep(0);
  const DWORD start = 0xFFFFFF00u;  // the counter wraps 256 ms into the fade-in
  app.clock.Set(start);
  DisplayScript script(app.clock);
  for (const DWORD at : {50, 150, 299, 300,                // fade-in
                         3299, 3300,                       // hold
                         3400, 3518, 3519, 3599, 3600}) {  // fade-out
    script.ticks.push_back(start + at);
  }
  script.Start();
  app.Show(1);
  script.Stop();

  // Showing the form paints the first display at alpha 255; the fade-in starts at 0 and ends
  // with an opaque frame; the hold pushes nothing; the fade-out reaches 0 after 218 ms. The
  // pass at 3519 comes 1 ms after the frame at 3518, within one refresh interval: it takes its
  // message but draws nothing.
  EXPECT_EQ(OverlayRecorder::Alphas(), (Alphas{255, 0, 17, 127, 254, 255, 255, 178, 2, 0}));
  const auto frames = OverlayRecorder::Frames();
  EXPECT_FALSE(frames.front().visible);
  EXPECT_EQ(frames.front().picture, 1);
  EXPECT_EQ(OverlayRecorder::LevelsShown(), Levels{1});
  EXPECT_FALSE(IsWindowVisible(app.form->Handle()));
  EXPECT_EQ(app.form->WindowMaker()->ConstantAlpha(), 0);  // kept for the next display
}

TEST(LevelDisplay, TheFrameIntervalIsOneRefreshOfTheMonitorOr60Hz) {
  const struct {
    int rate;
    DWORD interval;
  } cases[] = {
      {60, 17},  {59, 17}, {75, 14}, {120, 9}, {144, 7},
      {1000, 1}, {0, 17},  {1, 17},  {-5, 17}, {1001, 17},  // not readable or beyond reason: 60 Hz
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FrameInterval(c.rate), c.interval) << c.rate;
  }
  // A pass waits until its next frame or the end of its phase, whichever comes first; a
  // clock that jumped back reads as a long time passed, so the loop goes on at once.
  EXPECT_EQ(PassWait(5, 17, 100, 300), 12u);
  EXPECT_EQ(PassWait(5, 17, 295, 300), 5u);
  EXPECT_EQ(PassWait(20, 17, 100, 300), 0u);
  EXPECT_EQ(PassWait(0, kNoFrame, 1000, 3000), 2000u);
  EXPECT_EQ(PassWait(0xFFFFFFF0u, 17, 0xFFFFFFF0u, 300), 0u);
}

// The loops wait between passes instead of spinning: time passes only through their waits
// (the fake clock moves on by each wait), so the number of waits and frames shows the pacing.
// Messages queued before the display are still taken one per pass, dropped or served as
// before, and the fades still begin and end at the same alphas.
TEST(LevelDisplay, APacedDisplayKeepsItsMessagesAndAlphasAndWaitsBetweenFrames) {
  DisplayFixture app;
  app.clock.SetAutoStep(0);
  const HWND window = app.form->Handle();
  for (const UINT message :
       {0x0200u, 0x0113u, UM_SHOW_LEVEL, WM_USER + 5, 0x020Eu, 0x01FFu, 0x020Fu}) {
    PostMessageW(window, message, MESSAGE_TAG, 2);
  }
  const DWORD start = app.clock.Now();
  const std::size_t waits_before = app.clock.event_waits();
  app.Show(1);
  const std::vector<UINT>& seen = app.form->dispatched;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), UM_SHOW_LEVEL), 1);
  for (const UINT message : {0x01FFu, 0x020Fu, WM_USER + 5}) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), message), seen.end()) << message;
  }
  for (const UINT message : {0x0200u, 0x0201u, 0x020Eu, 0x0113u}) {
    EXPECT_EQ(std::find(seen.begin(), seen.end(), message), seen.end()) << message;
  }

  const auto frames = OverlayRecorder::Frames();
  ASSERT_GE(frames.size(), 4u);
  // FormShow at 255, the fade-in from 0 to its closing opaque frame, the fade-out from 255
  // to 0; the form hidden at the end, the second request never shown.
  const Alphas alphas = OverlayRecorder::Alphas();
  EXPECT_EQ(alphas[0], 255);
  EXPECT_EQ(alphas[1], 0);
  EXPECT_EQ(alphas.back(), 0);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(OverlayRecorder::LevelsShown(), Levels{1});

  // At most one frame per refresh interval (60 Hz here: the headless screen has no rate), so
  // 18 for each fade of 300 ms instead of one per pass. The times of the fades' frames (a
  // repaint that the pump dispatches shows the current alpha again at the same time).
  std::vector<DWORD> fade_in;
  std::vector<DWORD> fade_out;
  for (const auto& frame : frames) {
    const DWORD at = frame.tick - start;
    std::vector<DWORD>& fade = at < kFadeInTime ? fade_in : fade_out;
    if (frame.visible && (at < kFadeInTime || (at >= 3300 && at < 3600)) &&
        (fade.empty() || fade.back() != at)) {
      fade.push_back(at);
    }
  }
  EXPECT_EQ(fade_in.size(), 18u);
  EXPECT_EQ(fade_out.size(), 18u);
  for (const std::vector<DWORD>* fade : {&fade_in, &fade_out}) {
    for (std::size_t i = 1; i < fade->size(); ++i) {
      EXPECT_GE((*fade)[i] - (*fade)[i - 1], 17u) << i;
    }
  }
  // The fade-in ends with an opaque frame at 300 ms, the fade-out begins with one.
  const auto opaque = std::find_if(frames.begin(), frames.end(), [&](const auto& frame) {
    return frame.visible && frame.tick - start == kFadeInTime;
  });
  ASSERT_NE(opaque, frames.end());
  EXPECT_EQ(opaque->alpha, 255);
  ASSERT_NE(opaque + 1, frames.end());
  EXPECT_EQ((opaque + 1)->alpha, 255);
  // The whole display took its 3600 ms on the tick count and a few waits, not thousands of
  // passes.
  EXPECT_GE(app.clock.Now() - start, 3600u);
  EXPECT_LT(app.clock.Now() - start, 3700u);
  EXPECT_LT(app.clock.event_waits() - waits_before, 60u);
}

// A fade pushes the widgets as last painted while nothing can have changed them; a handler
// that runs during the fade (here one that puts another picture into the widget) makes the
// next frame paint them afresh.
TEST(LevelDisplay, AWidgetChangedDuringAFadeIsPaintedAfreshInTheNextFrame) {
  DisplayFixture app;
  app.clock.SetAutoStep(0);
  DisplayScript script(app.clock);
  const DWORD start = app.clock.Now();
  for (const DWORD at : {50, 100, 150, 300}) {
    script.ticks.push_back(start + at);
  }
  script.then = 20;                  // the rest of the display, 20 ms a pass
  app.form->PrepareLevelPictures();  // the handler below uses another level's picture
  script.actions[1] = [&app] {
    app.form->ImageWidget()->Picture().Assign(&app.form->LevelPicture(2));
  };
  script.Start();
  app.Show(0);
  script.Stop();
  // The closing frame of the fade-in (alpha 255) shows the picture the handler put in.
  const auto frames = OverlayRecorder::Frames();
  const auto closing = std::find_if(frames.begin(), frames.end(), [](const auto& frame) {
    return frame.visible && frame.alpha == 255;
  });
  ASSERT_NE(closing, frames.end());
  EXPECT_EQ(closing->picture, 2);
}

TEST(LevelDisplay, LaterDisplaysStartWithTheLastFadeOutAlphaAtTheCentre) {
  DisplayFixture app;
  app.Show(0);
  app.Show(2);
  const auto frames = OverlayRecorder::Frames();
  std::vector<std::pair<int, int>> starts;  // alpha and picture of the frame of FormShow
  for (const auto& frame : frames) {
    if (!frame.visible) {
      starts.push_back({frame.alpha, frame.picture});
    }
  }
  EXPECT_EQ(starts, (std::vector<std::pair<int, int>>{{255, 0}, {0, -1}}));
  EXPECT_EQ(OverlayRecorder::LevelsShown(), (Levels{0, 2}));
  // The window sits at the centre of the 1920 x 1080 screen with the picture's size.
  RECT rect{};
  GetWindowRect(app.form->Handle(), &rect);
  EXPECT_EQ(rect, (RECT{826, 406, 826 + 268, 406 + 268}));
}

// A finished display keeps no frame bitmap and no copy of its picture in the widget; the next
// display paints a frame afresh and pushes the same alphas and pictures in its fades.
TEST(LevelDisplay, AFinishedDisplayKeepsNoFrameAndTheNextShowsTheSameFrames) {
  DisplayFixture app;
  const auto shown = [] {
    std::vector<std::pair<int, int>> frames;  // alpha and picture of the visible frames
    for (const auto& frame : OverlayRecorder::Frames()) {
      if (frame.visible) {
        frames.push_back({frame.alpha, frame.picture});
      }
    }
    OverlayRecorder::Reset();
    return frames;
  };
  app.Show(1);
  EXPECT_EQ(app.form->OverlayFrame(), nullptr);
  app.Show(0);  // the first display of a run starts at 255, later ones at the last alpha
  shown();
  app.Show(1);
  EXPECT_EQ(app.form->OverlayFrame(), nullptr);
  const auto first = shown();
  app.Show(1);
  EXPECT_EQ(app.form->OverlayFrame(), nullptr);
  EXPECT_TRUE(app.form->ImageWidget()->Picture().Empty());
  EXPECT_EQ(app.form->ImageWidget()->Width(), 268);
  const auto second = shown();
  ASSERT_FALSE(first.empty());
  EXPECT_NE(std::find(first.begin(), first.end(), std::pair<int, int>{255, 1}), first.end());
  EXPECT_EQ(first, second);
}

TEST(LevelDisplay, ThePumpDropsInputTimerTicksAndDisplayRequestsAndServesTheRest) {
  DisplayFixture app;
  DisplayScript script(app.clock);
  const HWND window = app.form->Handle();
  script.actions[3] = [window] {
    for (const UINT message :
         {0x01FFu, 0x0200u, 0x0201u, 0x020Eu, 0x020Fu, 0x0113u, UM_SHOW_LEVEL, WM_USER + 5}) {
      PostMessageW(window, message, MESSAGE_TAG, 2);
    }
  };
  script.Start();
  app.Show(1);
  script.Stop();
  const std::vector<UINT>& seen = app.form->dispatched;
  // Only the display's own request, which the test sent, reached the form.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), UM_SHOW_LEVEL), 1);
  for (const UINT message : {0x01FFu, 0x020Fu, WM_USER + 5}) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), message), seen.end()) << message;
  }
  for (const UINT message : {0x0200u, 0x0201u, 0x020Eu, 0x0113u}) {
    EXPECT_EQ(std::find(seen.begin(), seen.end(), message), seen.end()) << message;
  }
  app.Pump();
  EXPECT_EQ(OverlayRecorder::LevelsShown(), Levels{1});  // the second request was dropped

  // A request after the display is shown.
  PostMessageW(window, UM_SHOW_LEVEL, MESSAGE_TAG, 2);
  app.Pump();
  EXPECT_EQ(OverlayRecorder::LevelsShown(), (Levels{1, 2}));
}

TEST(LevelDisplay, ATimerTickDuringADisplayIsDroppedAndTheNextOneArrives) {
  AppFixture app;
  app.AddHidLink(false);
  testing::FakeService::Reset(1000);  // the service never answers: the timer runs
  TMainForm& form = app.CreateForm();
  ASSERT_TRUE(form.RegisterTimer->Enabled());
  EventLog::Clear();
  // The timer falls due 2500 ms in, during the hold of the 3600 ms display.
  app.Send(form, UM_SHOW_LEVEL, MESSAGE_TAG, 0);
  EXPECT_TRUE(EventLog::Take().empty());
  // Not due again right after the display: the tick was taken and dropped.
  app.Pump();
  EXPECT_TRUE(EventLog::Take().empty());
  app.clock.Advance(2500);
  app.Pump();
  EXPECT_EQ(EventLog::Take(), std::vector<std::string>{"register"});
}

TEST(LevelDisplay, ACloseRequestDuringADisplayEndsItAndTheProgram) {
  DisplayFixture app;
  app.clock.SetAutoStep(0);
  DisplayScript script(app.clock);
  script.then = 10;  // the close request comes 30 ms into the fade-in
  const HWND window = app.form->Handle();
  script.actions[3] = [window, &script] {
    PostMessageW(window, UM_CLOSE_REQUEST, MESSAGE_TAG, 0);
    script.Stop();  // nothing else waits: the request to leave the loop comes next
  };
  const DWORD start = app.clock.Now();
  script.Start();
  app.Show(2);
  script.Stop();
  // The display ended at once, hidden, before its fade-in was over; the request to leave the
  // message loop is handed back to it.
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_LT(app.clock.Now() - start, 100u);
  const Alphas alphas = OverlayRecorder::Alphas();
  ASSERT_FALSE(alphas.empty());
  EXPECT_EQ(std::count(alphas.begin() + 1, alphas.end(), 255), 0);
  EXPECT_FALSE(app.application.Terminated());
  app.Pump();
  EXPECT_TRUE(app.application.Terminated());
}

// A level picture as the program labels it: the file decoded, the name written in white at
// 13 points into the strip (0, 218, 268, 268), centred and broken between words.
std::unique_ptr<vcl::TBitmap> Labelled(int level, const wchar_t* name) {
  auto picture = std::make_unique<vcl::TBitmap>();
  wchar_t file[16];
  std::swprintf(file, std::size(file), L"pic%02d.png", level + 1);
  LoadPicture(PictureFolder() + file, *picture);
  picture->Canvas().Font().SetColor(vcl::clWhite);
  picture->Canvas().Font().SetSize(13);
  GetTextPainter().PaintText(*picture, name, gs::Rect{0, 218, 268, 268},
                             DT_CENTER | DT_VCENTER | DT_WORDBREAK, 0, 1);
  return picture;
}

bool SamePixels(const vcl::TBitmap& a, const vcl::TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) {
    return false;
  }
  for (int y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<std::size_t>(a.Width()) * 4) != 0) {
      return false;
    }
  }
  return true;
}

TEST(LevelDisplay, PicturesCarryTheNamesOfTheirLevelsOrTheDefaultName) {
  const struct {
    const char* board;
    std::vector<std::string> group;
    std::vector<const wchar_t*> names;
  } cases[] = {
      {"three positions",
       {FakeAcpi::StringItem(testing::kLevelItemId, {"Low", "Mid", "High"})},
       {L"Low", L"Mid", L"High"}},
      // Names are drawn as ANSI text of the system code page (1252: 0xDC is U+00DC).
      {"two positions",
       {FakeAcpi::StringItem(testing::kLevelItemId, {"Stufe \xDC", "Turbo mode of the board"})},
       {L"Stufe \u00DC", L"Turbo mode of the board", L"Ivy Bridge 4.0G"}},
      {"a boolean item", {FakeAcpi::BooleanItem(0x0F070001, 1)}, {}},
      {"no level item", {}, {}},
  };
  for (const auto& c : cases) {
    AppFixture app;
    app.AddHidLink(false);
    FakeAcpi::SetGroup(c.group);
    TMainForm& form = app.CreateForm();
    ASSERT_EQ(form.LevelPictureCount(), 3);
    // Start-up sizes the overlay by the first picture; the labels wait for the first display.
    EXPECT_EQ(form.Width(), 268);
    EXPECT_EQ(form.Height(), 268);
    form.PrepareLevelPictures();
    for (int level = 0; level < 3; ++level) {
      const wchar_t* name =
          level < static_cast<int>(c.names.size()) ? c.names[level] : L"Ivy Bridge 4.0G";
      EXPECT_TRUE(SamePixels(form.LevelPicture(level), *Labelled(level, name)))
          << c.board << ", picture " << level;
      EXPECT_EQ(form.LevelPicture(level).PixelFormat(), vcl::pf32bit);
    }
    // The widget shows picture 0 and the form has its size.
    EXPECT_TRUE(SamePixels(form.ImageWidget()->Picture(), form.LevelPicture(0))) << c.board;
    EXPECT_EQ(form.Width(), 268);
    EXPECT_EQ(form.Height(), 268);
  }
}

// A picture that is not there is reported at start-up; one that is there but cannot be decoded
// when its level is first shown. Either is reported once and its level shows nothing.
TEST(LevelDisplay, AnUnloadablePictureIsReportedOnceAndItsLevelShowsNothing) {
  AppFixture app;
  app.AddHidLink(false);
  const std::filesystem::path folder = app.prefix.path() / "program";
  std::filesystem::create_directories(folder / "Resource");
  std::filesystem::copy_file(std::filesystem::path(SKYRAMP_SOURCE_DIR) / "Resource" / "pic01.png",
                             folder / "Resource" / "pic01.png");
  {
    std::ofstream text(folder / "Resource" / "pic03.png");
    text << "not a picture";
  }
  platform::testing::FixedExecutablePath program(ToWindowsPath(folder / "skyramp"));
  const std::wstring resource = ToWindowsPath(folder) + L"\\Resource\\";
  TMainForm& form = app.CreateForm();
  ASSERT_EQ(app.boxes.shown().size(), 1u);
  EXPECT_EQ(app.boxes.shown()[0].text, L"Can not load image " + resource + L"pic02.png");
  EXPECT_EQ(app.boxes.shown()[0].caption, L"LoadImage");
  EXPECT_EQ(form.Width(), 268);  // the first picture sizes the overlay

  OverlayRecorder::Reset();
  app.Send(form, UM_SHOW_LEVEL, MESSAGE_TAG, 1);
  EXPECT_EQ(app.boxes.shown().size(), 1u);
  EXPECT_TRUE(form.LevelPicture(1).Empty());
  // The widget keeps its size; every frame is transparent.
  const auto content = LayeredWindowContent(form.Handle());
  ASSERT_TRUE(content);
  EXPECT_EQ(content->width, 268);
  EXPECT_EQ(std::count(content->pixels.begin(), content->pixels.end(), 0),
            static_cast<long>(content->pixels.size()));
  EXPECT_EQ(OverlayRecorder::LevelsShown(), Levels{-1});

  // The broken third picture is found when its level is first shown.
  app.Send(form, UM_SHOW_LEVEL, MESSAGE_TAG, 2);
  ASSERT_EQ(app.boxes.shown().size(), 2u);
  EXPECT_EQ(app.boxes.shown()[1].text, L"Can not load image " + resource + L"pic03.png");
  EXPECT_TRUE(form.LevelPicture(2).Empty());
  app.Send(form, UM_SHOW_LEVEL, MESSAGE_TAG, 2);
  app.Send(form, UM_SHOW_LEVEL, MESSAGE_TAG, 0);
  EXPECT_EQ(app.boxes.shown().size(), 2u);
  EXPECT_EQ(OverlayRecorder::LevelsShown(), (Levels{-1, -1, -1, 0}));
}

// TileToast.dll's DisplayToast, recording its calls.
std::vector<std::pair<std::int32_t, std::wstring>> toasts;
void RecordToast(std::int32_t level, const wchar_t* text) {
  toasts.emplace_back(level, text);
}

TEST(LevelDisplay, ToastModeShowsAToastOfTheClampedLevelAndItsName) {
  const auto three = FakeAcpi::StringItem(testing::kLevelItemId, {"Low", "Mid", "High"});
  const auto two = FakeAcpi::StringItem(testing::kLevelItemId, {"Low", "High"});
  const struct {
    const char* board;
    std::string item;
    LPARAM request;
    std::int32_t level;
    const wchar_t* text;
    bool box;
  } cases[] = {
      {"three positions", three, 7, 2, L"High", false},
      {"three positions", three, -1, 0, L"Low", false},
      {"three positions", three, 1, 1, L"Mid", false},
      // A level beyond the item's positions has no name of its own.
      {"two positions", two, 2, 2, L"Ivy Bridge 4.0G", false},
      // A boolean item names no level: its message, and the empty text as it is.
      {"a boolean item", FakeAcpi::BooleanItem(0x0F070001, 0), 1, 1, L"", true},
  };
  for (const auto& c : cases) {
    AppFixture app;
    app.AddHidLink(false);
    testing::SetSystemVersion(L"6.2");
    app.modules.Add(L"TileToast.dll", {{"DisplayToast", reinterpret_cast<void*>(&RecordToast)}});
    FakeAcpi::SetGroup({c.item});
    TMainForm& form = app.CreateForm();
    ASSERT_TRUE(form.ToastMode());
    toasts.clear();
    const DWORD before = app.clock.Now();
    app.Send(form, UM_SHOW_LEVEL, MESSAGE_TAG, c.request);
    EXPECT_EQ(toasts, (std::vector<std::pair<std::int32_t, std::wstring>>{{c.level, c.text}}))
        << c.board << ", " << c.request;
    // No overlay and no waiting.
    EXPECT_TRUE(OverlayRecorder::Frames().empty());
    EXPECT_LT(app.clock.Now() - before, 100u);
    EXPECT_EQ(app.boxes.shown().size(), c.box ? 1u : 0u) << c.board;
    if (c.box) {
      EXPECT_EQ(app.boxes.shown()[0].caption, L"BiosItem");
    }
  }
}

TEST(LevelDisplay, ToastModeWithoutTheToastEntryShowsNothing) {
  AppFixture app;
  app.AddHidLink(false);
  testing::SetSystemVersion(L"6.2");
  app.modules.Add(L"TileToast.dll", {});
  TMainForm& form = app.CreateForm();
  toasts.clear();
  app.Send(form, UM_SHOW_LEVEL, MESSAGE_TAG, 1);
  EXPECT_TRUE(toasts.empty());
  EXPECT_TRUE(OverlayRecorder::Frames().empty());
  EXPECT_FALSE(IsWindowVisible(form.Handle()));
}

}  // namespace
}  // namespace skyramp
