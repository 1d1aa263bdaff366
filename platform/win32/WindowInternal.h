#pragma once
// Shared by the window, message, timer and host files: the window table, the per-thread queues
// and the host and desktop interfaces. Nothing here is called from outside the layer.
// The window files, by what each owns:
//   Window.cpp            a window's state: styles, enabling, texts, properties, the default
//                         procedure, the update region and the surface handed to the host
//   WindowTree.cpp        the table of windows, creation and destruction, parents, owners and
//                         siblings, finding a window by class and title
//   WindowPosition.cpp    showing, minimising and maximising, moving and sizing, coordinates
//   WindowActivation.cpp  the active window and the focus, the windows an owner owns and the
//                         one standing in for it while it is disabled, the program's popups
//   WindowInput.cpp       the input gate (a pure query: where input a host was given goes), the
//                         pointer's crossings and the leave a window asked to hear
//   WindowClass.cpp       window classes
//   WindowEnum.cpp        enumerating top-level windows, the thread's or the desktop's
//   WindowDirectory.cpp   the windows of other processes of the user, and requests between them
#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "win32/CommDlg.h"
#include "win32/Window.h"

#define ERROR_CANNOT_FIND_WND_CLASS 1407u
#define ERROR_CLASS_ALREADY_EXISTS 1410u

typedef struct _GtkWidget GtkWidget;

namespace win32::gdi {
struct Bitmap;
struct Region;
}  // namespace win32::gdi

namespace win32::detail {

using win32::FileDialogRequest;

DWORD CurrentThreadId();
bool IsMainThread();

// What shows a window: an off-screen surface or a GTK widget. Called on the owner thread only.
class Host {
 public:
  virtual ~Host() = default;
  // True when the desktop tells the window of its activation (focus events); an off-screen
  // window is activated when it is shown or brought to the front.
  virtual bool ReportsActivation() const = 0;
  // True when the desktop tells the window each time the pointer enters or leaves it.
  virtual bool ReportsCrossings() const { return false; }
  virtual void SetVisible(bool visible, bool activate) = 0;
  virtual void SetIconic(bool iconic) = 0;
  virtual void SetBounds(const RECT& rect) = 0;  // screen rect (top level) or parent client
  virtual void SetTitle(const std::wstring& title) = 0;
  virtual void SetStyle(DWORD style, DWORD exStyle, bool desktopFrame) = 0;
  virtual void Present(const RECT& dirty) = 0;
  virtual void Activate() = 0;
  virtual void SetShape(const std::vector<RECT>* rects) = 0;  // null: no shape
  virtual void SetOpacity(BYTE alpha) = 0;                    // top-level windows
  // Shows the window's pushed picture with its alpha from now on (top-level windows).
  virtual void UsePerPixelAlpha() {}
  // The desktop moves the window with the pointer until the button is released.
  virtual void BeginMoveDrag(POINT screen) {}
  // A tracked menu takes the pointer: clicks outside the program's windows come to it (as
  // points outside its client area) instead of going to other programs. The keys stay with the
  // window the desktop focused, which hands them to the thread's focus.
  virtual void GrabInput(bool grab) = 0;
  // Whether the grab is in force; asked from any thread.
  virtual bool HoldsInput() const { return false; }
  // Where the keys follow the pointer (a display no window manager runs, where no window has
  // been given the focus), the window takes the focus: the program's active window has the keys.
  virtual void TakeFocusIfUnset() {}
  // The window takes the place of its owner, disabled while a modal loop runs: the desktop is
  // told to give the owner's focus to this window instead (top-level windows).
  virtual void SetModal(bool modal) {}
  virtual void Reparent(HWND parent) = 0;
  virtual unsigned long NativeWindow() = 0;
  // A drop target for local files (DragAcceptFiles); only the GTK host has one.
  virtual void AcceptFiles(bool accept) {}
  // True for a popup the desktop leaves to the program: the program activates it, and a press
  // anywhere else or the activation leaving the program takes the activation from it.
  virtual bool IsProgramPopup() const { return false; }
};

// A popup that shows exactly where it is put, with no frame and no focus of the desktop's own:
// a menu, a drop-down list, a tooltip. The system places and activates such windows itself;
// under a window manager they are left out of its management. Decided when the window is made.
bool IsTransientPopup(DWORD style, DWORD exStyle, HWND owner);

// Where the process's windows are shown: the GTK desktop when a display is present, an
// off-screen one otherwise. Chosen once, by the first window call.
class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual bool HasDisplay() const = 0;
  // The host of a new window, made on the window's thread.
  virtual std::unique_ptr<Host> CreateHost(HWND hwnd) = 0;
  virtual void ScreenSize(int& width, int& height) = 0;
  virtual bool CursorPos(POINT& pt) = 0;
  virtual bool MoveCursor(POINT pt) = 0;
  // The part of the screen panels and docks leave free; false when the desktop does not say.
  virtual bool WorkArea(RECT& area) = 0;
  virtual int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption,
                         UINT type) = 0;
  // Gives the window under the pointer a built-in cursor (its IDC_ number; 0 hides it).
  virtual void ShowCursor(WORD cursorId) = 0;
  // The chosen full paths of a file dialog, none when cancelled.
  virtual std::vector<std::wstring> ChooseFiles(const FileDialogRequest& request) = 0;
  // The chosen folder of a folder chooser, nothing when cancelled.
  virtual std::optional<std::wstring> ChooseFolder(HWND owner, const std::wstring& title) = 0;
};
Desktop& CurrentDesktop();
std::unique_ptr<Desktop> CreateGtkDesktop();  // null when GTK cannot open the display
std::unique_ptr<Desktop> CreateOffscreenDesktop();
std::unique_ptr<Host> CreateOffscreenHost();
// The GTK desktop's dialogs, message box and pointer shapes; main thread only.
std::vector<std::wstring> GtkChooseFiles(const FileDialogRequest& request);
std::optional<std::wstring> GtkChooseFolder(HWND owner, const std::wstring& title);
void GtkShowCursor(WORD cursorId);
int GtkMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);
// Kept above its owner by the window manager, as a dialog of that window.
void KeepAboveOwner(GtkWidget* dialog, HWND owner);

struct Window {
  HWND hwnd = nullptr;
  std::wstring className;
  WNDCLASSEXW cls{};
  WNDPROC proc = nullptr;
  std::wstring title;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};        // screen coordinates for top-level windows, parent client for children
  RECT normalRect{};  // kept while minimised or maximised
  HWND parent = nullptr;
  HWND owner = nullptr;
  std::vector<HWND> children;  // top of the stacking order first
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  std::map<std::wstring, HANDLE> props;
  DWORD threadId = 0;
  bool visible = false;
  bool iconic = false;
  bool zoomed = false;
  bool destroying = false;
  bool created = false;
  bool hasInvalid = false;
  bool eraseWanted = false;  // the next paint erases the background first
  RECT invalid{};
  std::shared_ptr<gdi::Bitmap> surface;
  // The surface has been handed to a painter or the host: until then it is all zero.
  bool surfaceLent = false;
  std::shared_ptr<gdi::Region> region;  // the window's shape, if any
  // SetLayeredWindowAttributes: with LWA_COLORKEY the pixels of the key colour are cut out of
  // the window's shape after each paint (keyedShape is the shape last given to the host).
  DWORD layeredFlags = 0;
  COLORREF layeredKey = 0;
  BYTE layeredAlpha = 255;
  std::vector<RECT> keyedShape;
  // UpdateLayeredWindow: premultiplied 32-bit rows the host shows instead of the surface.
  std::shared_ptr<gdi::Bitmap> layeredPicture;
  std::unique_ptr<Host> host;
  // The procedure's last answer to WM_NCCALCSIZE: the client area it gave for ncWindow.
  RECT ncWindow{};
  RECT ncClient{};
  // The window last active among this one and those it owns, however deep.
  HWND lastActive = nullptr;
  // TrackMouseEvent(TME_LEAVE) waits for the pointer to leave.
  bool trackLeave = false;
  int pointer = 0;  // as the host last saw it: 1 inside, -1 outside, 0 not yet known
  // A window of another process, known through the window directory.
  bool remote = false;
  int remotePid = 0;
  unsigned long long remoteId = 0;
  // A top-level window of another X client (remote too, so nothing acts on it): its X id, and
  // the rectangle and map state seen at the last enumeration.
  unsigned long foreignX = 0;
};

// The table's lock: taken again by a thread that holds it. A host call that reaches the display
// may wait there (for an answer, or while another client holds the server, as a window manager
// does while it moves a window), and every thread reading a window would wait with it: such
// calls are made only once the thread has let go of the lock (CallHostUnlocked).
class TableMutex {
 public:
  void lock();
  bool try_lock();
  // Letting go of the last hold runs the host calls queued meanwhile.
  void unlock();

 private:
  std::recursive_mutex m_;
};

// The table. Lock while reading or changing windows; never call a window procedure with it held.
TableMutex& WindowsMutex();
// Calls the window's host once the calling thread no longer holds the table's lock, in the order
// asked (at once when it holds none). A window of another thread is called at once: its own
// thread could destroy it before a later call ran.
void CallHostUnlocked(Window& w, std::function<void(Host&)> call);
std::map<std::uintptr_t, std::unique_ptr<Window>>& WindowTableLocked();
std::vector<HWND>& TopLevelListLocked();  // z-order, top first
Window* FindWindowLocked(HWND hwnd);
// As FindWindowLocked, setting ERROR_INVALID_WINDOW_HANDLE when there is none.
Window* LookupWindowLocked(HWND hwnd);
std::vector<HWND> WindowsOfThreadLocked(DWORD threadId);
std::vector<HWND> TopLevelWindowsLocked();  // z-order, top first

// The thread owning a window of this process; false (ERROR_INVALID_WINDOW_HANDLE) otherwise.
bool OwnerThread(HWND hwnd, DWORD& threadId);
// Calls the window procedure on the calling thread.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs fn on the thread that owns the window, waiting for it (direct when already there).
LRESULT RunOnOwnerThread(HWND hwnd, const std::function<LRESULT()>& fn);
// Queues fn to run on the thread's next message retrieval, without waiting.
bool PostCall(DWORD threadId, std::function<void()> fn);
// Makes sure the calling thread has a queue with a main context (window creation, timers).
GMainContext* EnsureThreadContext();
GMainContext* ThreadContext(DWORD threadId);
// Attaches the source to the thread's main context; false when it has none (any more).
bool AttachToThread(DWORD threadId, GSource* source);
void WakeThread(DWORD threadId);

// Timers of a window being destroyed.
void KillWindowTimers(HWND hwnd, DWORD threadId);
// The next due timer of the calling thread's queue, or false.
bool TakeTimerMessage(DWORD threadId, HWND filter, MSG* msg, bool remove);

// Classes, by name with letter case ignored.
std::wstring LowerName(const std::wstring& s);
bool FindClassLocked(LPCWSTR name, WNDCLASSEXW* cls, std::wstring* registeredName);

// The procedure of the system's "Edit" class, which exists from the start.
LRESULT EditWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The tree: a window's siblings (its parent's children, or the top-level list).
void RemoveFromList(std::vector<HWND>& list, HWND hwnd);
std::vector<HWND>& SiblingsLocked(Window& w);

// The two walks up the tree. Each visits windows of this process only (a window of another ends
// it) and gives the first one `found` says yes to, or null.
// The window itself and those it lies in, up to its top-level window.
template <typename Found>
Window* FindInParentsLocked(HWND hwnd, Found found) {
  for (Window* w = FindWindowLocked(hwnd); w != nullptr && !w->remote;
       w = (w->style & WS_CHILD) ? FindWindowLocked(w->parent) : nullptr)
    if (found(*w)) return w;
  return nullptr;
}
// The windows owning `w`, however deep, its owner first.
template <typename Found>
Window* FindInOwnersLocked(const Window& w, Found found) {
  for (Window* o = FindWindowLocked(w.owner); o != nullptr && !o->remote;
       o = FindWindowLocked(o->owner))
    if (found(*o)) return o;
  return nullptr;
}

// Geometry.
// The client area the default procedure gives a window of that style and rectangle.
RECT DefaultClientArea(DWORD style, RECT r);
// Asks the procedure for the client area (WM_NCCALCSIZE), which decides the desktop frame.
void AskClientArea(HWND hwnd, bool withParams);
bool SameRect(const RECT& a, const RECT& b);

// State.
// Hands the window's styles to its host: frame, taskbar, topmost (its owner's too), dropped
// files, and whether its owner is disabled.
void ApplyStyleLocked(Window& w);
// The system's own invalidations (shown, sized) erase the background, as on Windows.
void InvalidateLocked(Window& w, const RECT* rect, bool erase = true);

// Window directory shared with other processes of the same user.
void DirectoryPublish(HWND hwnd, const std::wstring& className, const std::wstring& title);
void DirectoryRemove(HWND hwnd);
HWND DirectoryFind(const std::wstring* className, const std::wstring* title);
bool DirectoryPost(const Window& proxy, UINT msg, WPARAM wParam, LPARAM lParam);
bool DirectoryActivate(const Window& proxy);
bool DirectoryAlive(const Window& proxy);
// Whether the thread of that window of another process serves messages before the deadline.
bool DirectoryAnswers(int pid, unsigned long long id,
                      std::chrono::steady_clock::time_point deadline);
// The local handle standing for a window of another process (made on first sight).
HWND RemoteProxyLocked(int pid, unsigned long long id, const std::wstring& className,
                       const std::wstring& title);
// The local handle standing for another X client's top-level window, updated to what was seen.
HWND ForeignProxyLocked(unsigned long xid, const RECT& rect, bool visible);
// The virtual key of an X keysym (GDK key values are keysyms); 0 for keys without one.
UINT VirtualKeyFromKeysym(unsigned keysym);
// While it lives, the button whose press the host delivers reads as down on its thread: the
// pointer may be let go before the press is handled, and handlers ask whether it is down.
class PressedButton {
 public:
  explicit PressedButton(int vk);
  ~PressedButton();
  PressedButton(const PressedButton&) = delete;
  PressedButton& operator=(const PressedButton&) = delete;

 private:
  int previous_;
};

// Ownership and activation (WindowActivation.cpp).
// The top-level windows `owner` owns, bottom of the stacking order first.
std::vector<HWND> OwnedWindowsLocked(HWND owner);
// The visible windows `owner` owns, however deep, in the order they are to be raised.
std::vector<HWND> VisibleOwnedWindowsLocked(HWND owner);
// Topmost itself or owned by a topmost window: an owned window always shows above its owner.
bool TopmostLocked(const Window& w);
// Whether the window takes the place of its owner, disabled while a modal loop runs: the one
// BringStandInForward brings.
bool StandsInForOwnerLocked(const Window& w);
// A window shown or hidden may change which window takes the place of its disabled owner.
void OwnedShownOrHiddenLocked(const Window& w);
// The window is active, or asked to be: it becomes the last active window of every window that
// owns it.
void RecordActiveLocked(Window& w);
// ApplyStyleLocked for every window `owner` owns, however deep: they take its topmost state and
// hear whether it is disabled.
void ApplyOwnedStyleLocked(HWND owner);
// Makes hwnd the active window, telling the one before.
void SetActivation(HWND hwnd);
// Forgets a destroyed window as foreground, focus and active window.
void ForgetWindow(HWND hwnd);
// Called by the GTK host when its window gains or loses the desktop's focus; `leftProgram` when
// no window of the program has it any more.
void HostActivated(HWND hwnd, bool active, bool leftProgram = false);
// Whether `inner` is `outer` or one of its child windows, however deep.
bool IsWithin(HWND inner, HWND outer);
// The active window while it is a popup the program activated itself, else null.
HWND ActivePopup();
// A press outside the active popup: the activation goes to the top-level window of `pressed`,
// or back to the popup's owner when the press was not on a window of the program. The press
// itself goes on to what it was made on.
void DismissActivePopup(HWND pressed);
// A popup hidden or destroyed while active gives the activation back to its owner, as the
// system activates another window when the active one goes.
void PopupClosing(HWND popup);
// A press, an activation or a close that the input gate refused because `hwnd`'s top-level
// window is disabled: the enabled window taking its place (the box its modal loop shows) comes to
// the front instead, as the system's last active popup does. That is the visible window it owns,
// however deep, that was active last, else the topmost visible enabled one. Nothing happens when
// the top-level window is enabled or nothing takes its place.
void BringStandInForward(HWND hwnd);
// The keys come to the program while `hwnd` (or a popup it owns) is active: its nearest
// visible top-level window that the desktop focuses takes the focus if nothing has it.
void KeepKeysWithProgram(HWND hwnd);
// A menu tracked on this thread ends, as it does when its owner loses the activation.
void EndTrackedMenu();

// The input gate (WindowInput.cpp): every press, key, wheel turn, move, activation and close a
// host is given passes it.
enum class Input { kPress, kRelease, kKey, kWheel, kMove, kActivate, kClose };
// Where input of that kind made on `hwnd` goes (a key, an activation, a close: given to its
// top-level window); null when it goes nowhere. A disabled window (or one within a disabled
// window) takes none. Hit-testing passes over a disabled child: a press, a release or a wheel
// turn on it goes to its nearest enabled parent. Only a query: a caller whose press, activation
// or close goes nowhere calls BringStandInForward.
HWND InputTarget(HWND hwnd, Input what);
// Called by the GTK host when the pointer enters or leaves its window.
void HostPointerCrossed(HWND hwnd, bool inside);

// Surfaces and painting.
void ResizeSurface(Window& w);
void PresentWindow(HWND hwnd, const RECT* dirty);
// Shapes a colour-keyed layered window from what it painted; owner thread only.
void ApplyColorKey(HWND hwnd);
bool WindowSurface(HWND hwnd, std::shared_ptr<gdi::Bitmap>& surface, HWND& owner);
// The picture UpdateLayeredWindow pushed into the window; false when none is in force.
bool WindowLayeredPicture(HWND hwnd, std::shared_ptr<gdi::Bitmap>& picture);

bool EqualNoCase(const std::wstring& a, const std::wstring& b);
// The buttons of a message box type (0 ends the list) and the index of its default button.
const int* MessageBoxButtons(UINT type);
int MessageBoxDefault(UINT type);
// The answer of a box nobody can see: printed to the error output, the default button.
int PrintMessageBox(const std::wstring& text, const std::wstring& caption, UINT type);

}  // namespace win32::detail
