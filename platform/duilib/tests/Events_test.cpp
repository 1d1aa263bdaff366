// Mouse, keyboard and timer messages turned into control events and notifications.
#include <gtest/gtest.h>

#include "testsupport/DuiTestSupport.h"

using namespace DuiLib;
using duitest::LayoutWindow;
using Names = std::vector<std::wstring>;

namespace {

class EventsTest : public duitest::HeadlessTest {};

// Layout geometry used by the click points below. Row one spans y 0 to 30 with ok at x 0 to 60, a
// at 60 to 100, b at 100 to 140, solo at 140 to 180 and edit at 180 to 260. Row two spans y 30 to
// 60 with the slider at x 0 to 100 and the label at 100 to 150. The list starts at y 60, with r0
// at y 60 to 80 and r1 at 80 to 100.
const wchar_t kControls[] =
    LR"(<Window size="300,200">
  <VerticalLayout>
    <HorizontalLayout height="30">
      <Button name="ok" width="60" text="OK"/>
      <Option name="a" width="40" group="g" selected="true"/>
      <Option name="b" width="40" group="g"/>
      <Option name="solo" width="40"/>
      <Edit name="edit" width="80" maxchar="5"/>
    </HorizontalLayout>
    <HorizontalLayout height="30">
      <Slider name="slider" width="100" min="0" max="100" thumbsize="10,10"/>
      <Label name="label" width="50" text="x"/>
    </HorizontalLayout>
    <List name="list" menu="true">
      <ListLabelElement name="r0" height="20" text="zero"/>
      <ListContainerElement name="r1" height="20"><Label name="inner" text="one"/></ListContainerElement>
    </List>
  </VerticalLayout>
</Window>)";

// Opens the window and runs its queued messages before any test step. The seen log is cleared
// afterwards, so expectations count only what the test itself causes, not what opening produced.
struct Fixture {
  LayoutWindow w{kControls};
  Fixture() {
    EXPECT_NE(w.Open(300, 200), nullptr);
    duitest::Drain();
    w.seen.clear();
  }
  HWND hwnd() { return w.GetHWND(); }
};

TEST_F(EventsTest, AButtonClicksOnlyWhenReleasedOverIt) {
  Fixture f;
  duitest::PostClick(f.hwnd(), 10, 10);
  duitest::Drain();
  // Seen(true) is the form these tests use when focus notifications are expected among the names.
  EXPECT_EQ(f.w.Seen(true), (Names{L"setfocus:ok", L"click:ok"}));

  // Pressed on the button, released elsewhere: no click.
  f.w.seen.clear();
  // The press lands on ok, but the move and release at (250,150) are over the list.
  PostMessageW(f.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  PostMessageW(f.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(250, 150));
  PostMessageW(f.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(250, 150));
  duitest::Drain();
  EXPECT_EQ(f.w.Seen(), Names{});

  // A disabled button is found at its place but does nothing.
  f.w.Find(L"ok")->SetEnabled(false);
  duitest::PostClick(f.hwnd(), 10, 10);
  duitest::Drain();
  EXPECT_EQ(f.w.Seen(), Names{});
  // Hit testing still returns the disabled button: it is placed but ignores the click.
  EXPECT_EQ(f.w.pm.FindControl(POINT{10, 10}), f.w.Find(L"ok"));
}

TEST_F(EventsTest, AnOptionReportsTheClickBeforeItsSelectionChanges) {
  Fixture f;
  std::vector<bool> selectedAtClick;
  // Records each option's selection state at the moment its click notification arrives.
  f.w.onNotify = [&](TNotifyUI& msg) {
    if (msg.sType == L"click")
      selectedAtClick.push_back(static_cast<COptionUI*>(msg.pSender)->IsSelected());
  };
  // In a group the option losing the selection is told first.
  duitest::PostClick(f.hwnd(), 110, 10);
  duitest::Drain();
  EXPECT_EQ(f.w.Seen(), (Names{L"click:b", L"selectchanged:a", L"selectchanged:b"}));
  EXPECT_FALSE(f.w.Find<COptionUI>(L"a")->IsSelected());
  EXPECT_TRUE(f.w.Find<COptionUI>(L"b")->IsSelected());

  // Clicking the selected option of a group keeps it selected; a lone option toggles.
  f.w.seen.clear();
  // Clicks b, which is already selected, then clicks the lone option solo twice at x 150.
  duitest::PostClick(f.hwnd(), 110, 10);
  duitest::PostClick(f.hwnd(), 150, 10);
  duitest::PostClick(f.hwnd(), 150, 10);
  duitest::Drain();
  EXPECT_EQ(f.w.Seen(), (Names{L"click:b", L"click:solo", L"selectchanged:solo", L"click:solo",
                               L"selectchanged:solo"}));
  // Trace of the recorded states: b was unselected at its first click, then selected at its
  // second, and solo was off and then on at its two clicks.
  EXPECT_EQ(selectedAtClick, (std::vector<bool>{false, true, false, true}));
}

TEST_F(EventsTest, AnEditTakesTypedTextUpToItsLimitAndReportsEnter) {
  Fixture f;
  // x 200 lies in the edit, so it takes the focus before the characters arrive.
  duitest::PostClick(f.hwnd(), 200, 10);
  // Trace with maxchar 5: "ab中d" gives four characters, the backspace removes d, x and y bring it
  // to five, and z is refused. That is seven changes: a, b, 中, d, the backspace, x and y.
  for (wchar_t c : std::wstring(L"ab中d") + L'\b' + L"xyz") PostMessageW(f.hwnd(), WM_CHAR, c, 1);
  PostMessageW(f.hwnd(), WM_CHAR, VK_RETURN, 1);
  duitest::Drain();
  EXPECT_EQ(f.w.Find(L"edit")->GetText(), L"ab中xy");
  const Names seen = f.w.Seen();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), L"textchanged:edit"), 7);
  EXPECT_EQ(seen.back(), L"return:edit");

  // Tab moves on to the next control that takes the focus, and round to the first.
  f.w.seen.clear();
  // From the edit, the slider and the label are passed over. The list is next, and the second Tab
  // wraps round to ok.
  PostMessageW(f.hwnd(), WM_KEYDOWN, VK_TAB, 1);
  PostMessageW(f.hwnd(), WM_KEYDOWN, VK_TAB, 1);
  duitest::Drain();
  EXPECT_EQ(f.w.Seen(true),
            (Names{L"killfocus:edit", L"setfocus:list", L"killfocus:list", L"setfocus:ok"}));

  // Focus moves away with a click elsewhere.
  duitest::PostClick(f.hwnd(), 200, 10);
  duitest::Drain();
  f.w.seen.clear();
  duitest::PostClick(f.hwnd(), 10, 10);
  duitest::Drain();
  EXPECT_EQ(f.w.Seen(true).front(), L"killfocus:edit");
}

TEST_F(EventsTest, ASliderReportsDraggingAndTheValueSet) {
  Fixture f;
  auto* slider = f.w.Find<CSliderUI>(L"slider");
  // The press lands on the slider's row (y 45) at x 50. The drag ends with a release at x 95,
  // which the expectation shows sets the maximum, 100.
  PostMessageW(f.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 45));
  PostMessageW(f.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(70, 45));
  PostMessageW(f.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(95, 45));
  duitest::Drain();
  // A single changing notification comes from the one move, then one valuechanged on release.
  EXPECT_EQ(f.w.Seen(), (Names{L"vl_sld_changing:slider", L"valuechanged:slider"}));
  EXPECT_EQ(slider->GetValue(), 100);
}

TEST_F(EventsTest, ListRowsReportTheClickThenTheSelectionAndTheListItsMenu) {
  Fixture f;
  auto* list = f.w.Find<CListUI>(L"list");
  // The click lands on the inner label, yet the row r1 is reported, followed by the list's
  // selection.
  duitest::PostClick(f.hwnd(), 20, 85);  // the label inside the second row
  duitest::Drain();
  EXPECT_EQ(f.w.Seen(), (Names{L"itemclick:r1", L"itemselect:list"}));
  EXPECT_EQ(list->GetCurSel(), 1);

  f.w.seen.clear();
  // A double click on r1 activates it. The right button on r0 at y 65 clicks and selects r0, then
  // reports menu:list because the list has menu="true".
  PostMessageW(f.hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 85));
  PostMessageW(f.hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 65));
  PostMessageW(f.hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(20, 65));
  duitest::Drain();
  EXPECT_EQ(f.w.Seen(),
            (Names{L"itemactivate:r1", L"itemclick:r0", L"itemselect:list", L"menu:list"}));
}

// Many rows go in and out in one call; the rows after them keep their places, their indexes
// and the selection, and the removed rows are forgotten by name.
TEST_F(EventsTest, ListRowsAddedAndRemovedTogetherKeepIndexesAndTheSelection) {
  Fixture f;
  auto* list = f.w.Find<CListUI>(L"list");
  // Builds a heap row of fixed height 20. A row the list accepts is owned by the list, while a
  // refused one must be deleted here.
  const auto row = [](const wchar_t* name) {
    auto* r = new CListLabelElementUI;
    r->SetName(name);
    r->SetFixedHeight(20);
    return static_cast<CControlUI*>(r);
  };
  // Lists the row names and also checks that each row's stored index equals its position.
  const auto names = [&] {
    Names out;
    for (int i = 0; i < list->GetCount(); ++i) {
      out.push_back(std::wstring(list->GetItemAt(i)->GetName()));
      const auto* item = static_cast<IListItemUI*>(list->GetItemAt(i)->GetInterface(L"ListItem"));
      EXPECT_EQ(item->GetIndex(), i) << out.back();
    }
    return out;
  };
  ASSERT_TRUE(list->SelectItem(1));
  CControlUI* a = row(L"new a");
  CControlUI* b = row(L"new b");
  CControlUI* c = row(L"new c");
  // Inserting three rows at 1 pushes the selected r1 from index 1 to index 4.
  ASSERT_TRUE(list->AddItemsAt(1, {a, b, c}));
  EXPECT_EQ(names(), (Names{L"r0", L"new a", L"new b", L"new c", L"r1"}));
  EXPECT_EQ(list->GetCurSel(), 4) << "the selected row moved down";
  EXPECT_EQ(f.w.Find(L"new b"), b);
  CControlUI* outside = row(L"outside");
  // Position 9 is past the five rows, so the call fails and adds nothing.
  EXPECT_FALSE(list->AddItemsAt(9, {outside})) << "out of range: nothing added";
  EXPECT_EQ(list->GetCount(), 5);
  // The list did not take this row, so it is freed here.
  delete outside;

  // inner belongs to r1, not to the list, so only c and a are removed and the count is 2.
  EXPECT_EQ(list->RemoveItems({c, a, f.w.Find(L"inner")}), 2) << "only the list's own rows";
  EXPECT_EQ(names(), (Names{L"r0", L"new b", L"r1"}));
  // With a and c gone, the selected r1 sits at index 2.
  EXPECT_EQ(list->GetCurSel(), 2);
  EXPECT_EQ(f.w.Find(L"new a"), nullptr);
  EXPECT_EQ(list->RemoveItems({f.w.Find(L"r1"), b}), 2);
  EXPECT_EQ(names(), Names{L"r0"});
  EXPECT_EQ(list->GetCurSel(), -1) << "the selected row went";
  duitest::Drain();
}

TEST_F(EventsTest, ControlTimersTickUntilKilledAndDieWithTheirControl) {
  Fixture f;
  CControlUI* label = f.w.Find(L"label");
  // Timer id 1003 fires on the label every 10 ms and arrives as "timer" notifications carrying the
  // id in wParam.
  ASSERT_TRUE(f.w.pm.SetTimer(label, 1003, 10));
  int ticks = 0;
  // Kills the timer from inside its own third tick.
  f.w.onNotify = [&](TNotifyUI& msg) {
    if (msg.sType == L"timer" && msg.wParam == 1003 && ++ticks == 3)
      f.w.pm.KillTimer(msg.pSender, 1003);
  };
  EXPECT_TRUE(duitest::PumpUntil([&] { return ticks == 3; }));
  // Keeps pumping with a limit of 60 and nothing to wait for, to show that no fourth tick follows
  // the kill.
  duitest::PumpUntil([] { return false; }, 60);
  EXPECT_EQ(ticks, 3);

  // A removed control's timer stops with it.
  f.w.pm.SetTimer(label, 7, 10);
  // Removing the label from its container also stops its timer 7. FindControl by name then returns
  // nothing.
  static_cast<CContainerUI*>(label->GetParent())->Remove(label);
  f.w.seen.clear();
  duitest::PumpUntil([] { return false; }, 60);
  EXPECT_EQ(f.w.Seen(), Names{});
  EXPECT_EQ(f.w.pm.FindControl(L"label"), nullptr);
}

TEST_F(EventsTest, ARestingMouseShowsTheTooltipAndMovingAwayHidesIt) {
  Fixture f;
  f.w.Find(L"ok")->SetToolTip(L"湖边青草");
  PostMessageW(f.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  HWND tip = nullptr;
  // The tooltip appears only after the pointer rests, so the loop pumps until its window exists
  // and is visible.
  ASSERT_TRUE(duitest::PumpUntil([&] {
    tip = f.w.pm.GetTooltipWindow();
    return tip != nullptr && IsWindowVisible(tip);
  }));
  duitest::Drain();
  RECT rc;
  GetWindowRect(tip, &rc);
  // The width must fit the four CJK characters, not fallback boxes.
  EXPECT_GT(rc.right - rc.left, 40);  // four CJK characters and the padding
  EXPECT_EQ(duitest::Rgb(duitest::Pixel(tip, 2, 2)), 0xFFFFE1u);
  // Moves the pointer off ok to an empty point over the list.
  PostMessageW(f.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(250, 150));
  duitest::Drain();
  EXPECT_FALSE(IsWindowVisible(tip));
}

TEST_F(EventsTest, AButtonMayRemoveItselfFromItsOwnClick) {
  Fixture f;
  // Every click removes its own sender from the parent while the click is still being delivered.
  f.w.onNotify = [&](TNotifyUI& msg) {
    if (msg.sType == L"click")
      static_cast<CContainerUI*>(msg.pSender->GetParent())->Remove(msg.pSender);
  };
  duitest::PostClick(f.hwnd(), 10, 10);
  // After ok is removed, the row reflows and option a moves to x 0 to 40, so the second click at x
  // 10 lands on a.
  duitest::PostClick(f.hwnd(), 10, 10);
  duitest::Drain();
  EXPECT_EQ(f.w.pm.FindControl(L"ok"), nullptr);
  // The second click lands on what moved into its place (the group's selected option).
  EXPECT_EQ(f.w.Seen(), (Names{L"click:ok", L"click:a"}));
}

TEST_F(EventsTest, PreMessageFiltersSeeMessagesFirstAndMayKeepThem) {
  Fixture f;
  // Marks the button press as handled, so no control sees the press and no click can follow the
  // release.
  struct Filter : IMessageFilterUI {
    LRESULT MessageHandler(UINT msg, WPARAM, LPARAM, bool& handled) override {
      if (msg == WM_LBUTTONDOWN) handled = true;
      return 0;
    }
  } filter;
  f.w.pm.AddPreMessageFilter(&filter);
  duitest::PostClick(f.hwnd(), 10, 10);
  duitest::Drain();
  EXPECT_EQ(f.w.Seen(), Names{});
  f.w.pm.RemovePreMessageFilter(&filter);
  duitest::PostClick(f.hwnd(), 10, 10);
  duitest::Drain();
  EXPECT_EQ(f.w.Seen(), Names{L"click:ok"});
}

TEST_F(EventsTest, PostedNotificationsSkipNotifiersAndSendersGoneMeanwhile) {
  Fixture f;
  // Records senders by address only: a sender deleted meanwhile must never arrive.
  struct Recorder : INotifyUI {
    std::vector<CControlUI*> senders;
    std::function<void()> then;
    void Notify(TNotifyUI& msg) override {
      senders.push_back(msg.pSender);
      if (then) then();
    }
  } first, second;
  // The window's own notifier is taken out, so only the two recorders receive notifications.
  f.w.pm.RemoveNotifier(&f.w);
  f.w.pm.AddNotifier(&first);
  f.w.pm.AddNotifier(&second);
  CControlUI* ok = f.w.Find(L"ok");
  CControlUI* label = f.w.Find(L"label");
  auto* box = static_cast<CContainerUI*>(label->GetParent());
  // Both are queued before either is delivered; the first delivery removes the second
  // notifier and deletes the second sender outright.
  f.w.pm.SendNotify(ok, L"x", 0, 0, true);
  f.w.pm.SendNotify(label, L"y", 0, 0, true);
  bool done = false;
  // The done flag makes the removal and deletion run only on the first delivery, even if first is
  // notified again.
  first.then = [&] {
    if (done) return;
    done = true;
    f.w.pm.RemoveNotifier(&second);
    // Auto-destroy is turned off so that Remove detaches the label without deleting it. The
    // explicit delete below is then the only one.
    box->SetAutoDestroy(false);
    box->Remove(label);
    box->SetAutoDestroy(true);  // the box's other children go with it again
    delete label;
  };
  duitest::Drain();
  // first gets only ok. The second notification is dropped because its sender was deleted, and
  // second was removed before its turn for either.
  EXPECT_EQ(first.senders, std::vector<CControlUI*>{ok});
  EXPECT_EQ(second.senders, std::vector<CControlUI*>{});
}

TEST_F(EventsTest, AControlRemovedInItsOwnClickOutlivesALoopRunFromThatClick) {
  Fixture f;
  // The destructor sets the caller's flag, so the test can tell when the button is actually
  // destroyed.
  struct Tracked : CButtonUI {
    bool* gone = nullptr;
    ~Tracked() override { *gone = true; }
  };
  bool gone = false;
  auto* tracked = new Tracked;
  tracked->gone = &gone;
  tracked->SetFixedWidth(40);
  auto* box = static_cast<CContainerUI*>(f.w.Find(L"label")->GetParent());
  box->Add(tracked);  // right of the slider and the label: x 150 to 190, y 30 to 60
  // Lets the added button be laid out at x 150 to 190 before the click.
  duitest::Drain();
  bool goneInside = true;
  f.w.onNotify = [&](TNotifyUI& msg) {
    // Removes the button in its own click and runs a nested message loop. goneInside records
    // whether the button was already destroyed at that point.
    if (msg.sType != L"click" || msg.pSender != tracked) return;
    box->Remove(tracked);
    duitest::Drain();  // as a modal box's loop would
    goneInside = gone;
  };
  duitest::PostClick(f.hwnd(), 170, 45);
  duitest::Drain();
  // The button must survive the nested loop and be destroyed only after its click handling ends.
  EXPECT_FALSE(goneInside);
  EXPECT_TRUE(gone);
}

}  // namespace
