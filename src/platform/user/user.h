// The window system of the stand-in platform, as the driver and the
// standard controls use it: window classes and windows, the message queue
// and timers, focus, keyboard and mouse, painting and device contexts, the
// dialog manager, message boxes, menus, the clipboard and system metrics.
//
// There is no screen: windows are records with rectangles on a 1920 x 1080
// desktop, and input comes from scripted steps (platform/user/ui_script.h)
// that the innermost message loop runs when it idles. Messages, styles and
// ids keep their Windows values, since dialog templates and the driver's
// data carry them.
//
// Windows belong to the thread that created them. Only that thread may send
// messages to them or change them; other threads may post. Window handles
// are never reused: a destroyed window's handle fails every call with
// ERROR_INVALID_WINDOW_HANDLE.
#pragma once

#include "platform/base/types.h"
#include "platform/user/ui_types.h"

// Error codes of the window system.
constexpr DWORD ERROR_CANCELLED = 1223;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
constexpr DWORD ERROR_INVALID_CURSOR_HANDLE = 1402;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_INDEX = 1413;
constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;
constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;
constexpr DWORD ERROR_NOT_CHILD_WINDOW = 1442;
constexpr DWORD ERROR_INVALID_GW_COMMAND = 1443;
constexpr DWORD ERROR_TIMEOUT = 1460;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = 1815;

// ---------------------------------------------------------------------------
// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_CHILDACTIVATE = 0x0022;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_DELETEITEM = 0x002D;
constexpr UINT WM_VKEYTOITEM = 0x002E;
constexpr UINT WM_CHARTOITEM = 0x002F;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_COMPAREITEM = 0x0039;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_NOTIFYFORMAT = 0x0055;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_STYLECHANGING = 0x007C;
constexpr UINT WM_STYLECHANGED = 0x007D;
constexpr UINT WM_GETICON = 0x007F;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_NCRBUTTONUP = 0x00A5;
constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DEADCHAR = 0x0103;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_ENTERIDLE = 0x0121;
constexpr UINT WM_CHANGEUISTATE = 0x0127;
constexpr UINT WM_UPDATEUISTATE = 0x0128;
constexpr UINT WM_QUERYUISTATE = 0x0129;
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELAST = 0x020E;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_UNDO = 0x0304;
constexpr UINT WM_PRINT = 0x0317;
constexpr UINT WM_PRINTCLIENT = 0x0318;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Dialog-manager messages.
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT DM_REPOSITION = WM_USER + 2;
constexpr UINT DC_HASDEFID = 0x534B;

// WM_ACTIVATE states.
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

// WM_SIZE kinds.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_SYSCOMMAND commands.
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_CONTEXTHELP = 0xF180;

// WM_MOUSEACTIVATE answers.
constexpr LRESULT MA_ACTIVATE = 1;
constexpr LRESULT MA_ACTIVATEANDEAT = 2;
constexpr LRESULT MA_NOACTIVATE = 3;
constexpr LRESULT MA_NOACTIVATEANDEAT = 4;

// WM_NCHITTEST answers.
constexpr LRESULT HTERROR = -2;
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTSYSMENU = 3;
constexpr LRESULT HTMENU = 5;
constexpr LRESULT HTHSCROLL = 6;
constexpr LRESULT HTVSCROLL = 7;
constexpr LRESULT HTMINBUTTON = 8;
constexpr LRESULT HTMAXBUTTON = 9;
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBORDER = 18;
constexpr LRESULT HTCLOSE = 20;
constexpr LRESULT HTHELP = 21;

// Mouse-message key state (wParam).
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;

// Virtual keys.
constexpr UINT VK_LBUTTON = 0x01;
constexpr UINT VK_RBUTTON = 0x02;
constexpr UINT VK_CANCEL = 0x03;
constexpr UINT VK_MBUTTON = 0x04;
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_CLEAR = 0x0C;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_PAUSE = 0x13;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_SELECT = 0x29;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_HELP = 0x2F;
constexpr UINT VK_LWIN = 0x5B;
constexpr UINT VK_RWIN = 0x5C;
constexpr UINT VK_APPS = 0x5D;
constexpr UINT VK_NUMPAD0 = 0x60;
constexpr UINT VK_NUMPAD9 = 0x69;
constexpr UINT VK_MULTIPLY = 0x6A;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SEPARATOR = 0x6C;
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_DECIMAL = 0x6E;
constexpr UINT VK_DIVIDE = 0x6F;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F2 = 0x71;
constexpr UINT VK_F3 = 0x72;
constexpr UINT VK_F4 = 0x73;
constexpr UINT VK_F5 = 0x74;
constexpr UINT VK_F10 = 0x79;
constexpr UINT VK_F12 = 0x7B;
constexpr UINT VK_LSHIFT = 0xA0;
constexpr UINT VK_RSHIFT = 0xA1;
constexpr UINT VK_LCONTROL = 0xA2;
constexpr UINT VK_RCONTROL = 0xA3;
constexpr UINT VK_LMENU = 0xA4;
constexpr UINT VK_RMENU = 0xA5;
constexpr UINT VK_OEM_PLUS = 0xBB;
constexpr UINT VK_OEM_COMMA = 0xBC;
constexpr UINT VK_OEM_MINUS = 0xBD;
constexpr UINT VK_OEM_PERIOD = 0xBE;

// ---------------------------------------------------------------------------
// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
constexpr DWORD WS_EX_RIGHT = 0x00001000;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
constexpr DWORD WS_EX_LAYERED = 0x00080000;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_CLASSDC = 0x0040;
constexpr UINT CS_PARENTDC = 0x0080;
constexpr UINT CS_NOCLOSE = 0x0200;
constexpr UINT CS_SAVEBITS = 0x0800;
constexpr UINT CS_GLOBALCLASS = 0x4000;

// Window slots (GetWindowLongPtrW / SetWindowLongPtrW).
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;
constexpr int GWL_ID = GWLP_ID;
constexpr int GWL_USERDATA = GWLP_USERDATA;
// Dialog slots: the extra bytes of a dialog window.
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = DWLP_MSGRESULT + static_cast<int>(sizeof(LRESULT));
constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(DLGPROC));
constexpr int DLGWINDOWEXTRA = 48;

// Class slots (GetClassLongPtrW / SetClassLongPtrW).
constexpr int GCLP_MENUNAME = -8;
constexpr int GCLP_HBRBACKGROUND = -10;
constexpr int GCLP_HCURSOR = -12;
constexpr int GCLP_HICON = -14;
constexpr int GCLP_HMODULE = -16;
constexpr int GCL_CBWNDEXTRA = -18;
constexpr int GCL_CBCLSEXTRA = -20;
constexpr int GCLP_WNDPROC = -24;
constexpr int GCL_STYLE = -26;
constexpr int GCW_ATOM = -32;
constexpr int GCLP_HICONSM = -34;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// SetWindowPos flags and insert-after values.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<intptr_t>(-3));
inline HWND const HWND_DESKTOP = nullptr;
inline HWND const HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<intptr_t>(0xFFFF));

// GetWindow relations.
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
constexpr UINT GW_ENABLEDPOPUP = 6;
// GetAncestor relations.
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;
// ChildWindowFromPointEx flags.
constexpr UINT CWP_ALL = 0x0000;
constexpr UINT CWP_SKIPINVISIBLE = 0x0001;
constexpr UINT CWP_SKIPDISABLED = 0x0002;
constexpr UINT CWP_SKIPTRANSPARENT = 0x0004;

// RedrawWindow flags.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;

// PeekMessageW removal flags and queue-status bits.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;
constexpr UINT QS_KEY = 0x0001;
constexpr UINT QS_MOUSEMOVE = 0x0002;
constexpr UINT QS_MOUSEBUTTON = 0x0004;
constexpr UINT QS_POSTMESSAGE = 0x0008;
constexpr UINT QS_TIMER = 0x0010;
constexpr UINT QS_PAINT = 0x0020;
constexpr UINT QS_SENDMESSAGE = 0x0040;
constexpr UINT QS_HOTKEY = 0x0080;
constexpr UINT QS_ALLPOSTMESSAGE = 0x0100;
constexpr UINT QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr UINT QS_INPUT = QS_MOUSE | QS_KEY;
constexpr UINT QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr UINT QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

// Dialog styles.
constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_NOFAILCREATE = 0x0010;
constexpr DWORD DS_LOCALEDIT = 0x0020;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// WM_GETDLGCODE answers.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// Dialog and message-box answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;
// The id of the static text of a message box.
constexpr int IDC_STATIC = -1;

// Message-box types.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_HELP = 0x00004000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;
constexpr UINT MB_RIGHT = 0x00080000;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFMASK = 0x00000F00;
// MessageBeep's simple beep.
constexpr UINT MB_SIMPLEBEEP = 0xFFFFFFFF;

// ---------------------------------------------------------------------------
// Standard controls: styles, messages and notifications.

// Buttons.
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_3STATE = 0x0005;
constexpr DWORD BS_AUTO3STATE = 0x0006;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_USERBUTTON = 0x0008;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_PUSHBOX = 0x000A;
constexpr DWORD BS_OWNERDRAW = 0x000B;
constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr DWORD BS_LEFTTEXT = 0x0020;
constexpr DWORD BS_TEXT = 0x0000;
constexpr DWORD BS_ICON = 0x0040;
constexpr DWORD BS_BITMAP = 0x0080;
constexpr DWORD BS_LEFT = 0x0100;
constexpr DWORD BS_RIGHT = 0x0200;
constexpr DWORD BS_CENTER = 0x0300;
constexpr DWORD BS_TOP = 0x0400;
constexpr DWORD BS_BOTTOM = 0x0800;
constexpr DWORD BS_VCENTER = 0x0C00;
constexpr DWORD BS_PUSHLIKE = 0x1000;
constexpr DWORD BS_MULTILINE = 0x2000;
constexpr DWORD BS_NOTIFY = 0x4000;
constexpr DWORD BS_FLAT = 0x8000;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BM_GETIMAGE = 0x00F6;
constexpr UINT BM_SETIMAGE = 0x00F7;
constexpr UINT BM_SETDONTCLICK = 0x00F8;
constexpr UINT BST_UNCHECKED = 0x0000;
constexpr UINT BST_CHECKED = 0x0001;
constexpr UINT BST_INDETERMINATE = 0x0002;
constexpr UINT BST_PUSHED = 0x0004;
constexpr UINT BST_FOCUS = 0x0008;
constexpr WORD BN_CLICKED = 0;
constexpr WORD BN_PAINT = 1;
constexpr WORD BN_HILITE = 2;
constexpr WORD BN_UNHILITE = 3;
constexpr WORD BN_DISABLE = 4;
constexpr WORD BN_DOUBLECLICKED = 5;
constexpr WORD BN_PUSHED = BN_HILITE;
constexpr WORD BN_UNPUSHED = BN_UNHILITE;
constexpr WORD BN_DBLCLK = BN_DOUBLECLICKED;
constexpr WORD BN_SETFOCUS = 6;
constexpr WORD BN_KILLFOCUS = 7;

// Statics.
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD SS_BLACKRECT = 0x0004;
constexpr DWORD SS_GRAYRECT = 0x0005;
constexpr DWORD SS_WHITERECT = 0x0006;
constexpr DWORD SS_BLACKFRAME = 0x0007;
constexpr DWORD SS_GRAYFRAME = 0x0008;
constexpr DWORD SS_WHITEFRAME = 0x0009;
constexpr DWORD SS_USERITEM = 0x000A;
constexpr DWORD SS_SIMPLE = 0x000B;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
constexpr DWORD SS_OWNERDRAW = 0x000D;
constexpr DWORD SS_BITMAP = 0x000E;
constexpr DWORD SS_ENHMETAFILE = 0x000F;
constexpr DWORD SS_ETCHEDHORZ = 0x0010;
constexpr DWORD SS_ETCHEDVERT = 0x0011;
constexpr DWORD SS_ETCHEDFRAME = 0x0012;
constexpr DWORD SS_TYPEMASK = 0x001F;
constexpr DWORD SS_REALSIZECONTROL = 0x0040;
constexpr DWORD SS_NOPREFIX = 0x0080;
constexpr DWORD SS_NOTIFY = 0x0100;
constexpr DWORD SS_CENTERIMAGE = 0x0200;
constexpr DWORD SS_RIGHTJUST = 0x0400;
constexpr DWORD SS_REALSIZEIMAGE = 0x0800;
constexpr DWORD SS_SUNKEN = 0x1000;
constexpr DWORD SS_EDITCONTROL = 0x2000;
constexpr DWORD SS_ENDELLIPSIS = 0x4000;
constexpr DWORD SS_PATHELLIPSIS = 0x8000;
constexpr DWORD SS_WORDELLIPSIS = 0xC000;
constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_GETICON = 0x0171;
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr UINT STM_GETIMAGE = 0x0173;
constexpr WORD STN_CLICKED = 0;
constexpr WORD STN_DBLCLK = 1;
constexpr WORD STN_ENABLE = 2;
constexpr WORD STN_DISABLE = 3;
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT IMAGE_ENHMETAFILE = 3;

// Edits.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_UPPERCASE = 0x0008;
constexpr DWORD ES_LOWERCASE = 0x0010;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_NOHIDESEL = 0x0100;
constexpr DWORD ES_OEMCONVERT = 0x0400;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_GETRECT = 0x00B2;
constexpr UINT EM_SETRECT = 0x00B3;
constexpr UINT EM_SETRECTNP = 0x00B4;
constexpr UINT EM_SCROLL = 0x00B5;
constexpr UINT EM_LINESCROLL = 0x00B6;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_GETLINECOUNT = 0x00BA;
constexpr UINT EM_LINEINDEX = 0x00BB;
constexpr UINT EM_SETHANDLE = 0x00BC;
constexpr UINT EM_GETHANDLE = 0x00BD;
constexpr UINT EM_GETTHUMB = 0x00BE;
constexpr UINT EM_LINELENGTH = 0x00C1;
constexpr UINT EM_REPLACESEL = 0x00C2;
constexpr UINT EM_GETLINE = 0x00C4;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_FMTLINES = 0x00C8;
constexpr UINT EM_LINEFROMCHAR = 0x00C9;
constexpr UINT EM_SETTABSTOPS = 0x00CB;
constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;
constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_GETPASSWORDCHAR = 0x00D2;
constexpr UINT EM_SETMARGINS = 0x00D3;
constexpr UINT EM_GETMARGINS = 0x00D4;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr UINT EM_POSFROMCHAR = 0x00D6;
constexpr UINT EM_CHARFROMPOS = 0x00D7;
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD EN_UPDATE = 0x0400;
constexpr WORD EN_ERRSPACE = 0x0500;
constexpr WORD EN_MAXTEXT = 0x0501;
constexpr WORD EN_HSCROLL = 0x0601;
constexpr WORD EN_VSCROLL = 0x0602;

// List boxes.
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_NOREDRAW = 0x0004;
constexpr DWORD LBS_MULTIPLESEL = 0x0008;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x0020;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_USETABSTOPS = 0x0080;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr DWORD LBS_MULTICOLUMN = 0x0200;
constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;
constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
constexpr DWORD LBS_NODATA = 0x2000;
constexpr DWORD LBS_NOSEL = 0x4000;
constexpr DWORD LBS_COMBOBOX = 0x8000;
constexpr DWORD LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_SELITEMRANGEEX = 0x0183;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETSEL = 0x0185;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETSEL = 0x0187;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_SELECTSTRING = 0x018C;
constexpr UINT LB_DIR = 0x018D;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_FINDSTRING = 0x018F;
constexpr UINT LB_GETSELCOUNT = 0x0190;
constexpr UINT LB_GETSELITEMS = 0x0191;
constexpr UINT LB_SETTABSTOPS = 0x0192;
constexpr UINT LB_GETHORIZONTALEXTENT = 0x0193;
constexpr UINT LB_SETHORIZONTALEXTENT = 0x0194;
constexpr UINT LB_SETCOLUMNWIDTH = 0x0195;
constexpr UINT LB_ADDFILE = 0x0196;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMRECT = 0x0198;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_SELITEMRANGE = 0x019B;
constexpr UINT LB_SETANCHORINDEX = 0x019C;
constexpr UINT LB_GETANCHORINDEX = 0x019D;
constexpr UINT LB_SETCARETINDEX = 0x019E;
constexpr UINT LB_GETCARETINDEX = 0x019F;
constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
constexpr UINT LB_SETLOCALE = 0x01A5;
constexpr UINT LB_GETLOCALE = 0x01A6;
constexpr UINT LB_SETCOUNT = 0x01A7;
constexpr UINT LB_INITSTORAGE = 0x01A8;
constexpr UINT LB_ITEMFROMPOINT = 0x01A9;
constexpr UINT LB_GETLISTBOXINFO = 0x01B2;
constexpr LRESULT LB_OKAY = 0;
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT LB_ERRSPACE = -2;
constexpr WORD LBN_ERRSPACE = static_cast<WORD>(-2);
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;
constexpr WORD LBN_SELCANCEL = 3;
constexpr WORD LBN_SETFOCUS = 4;
constexpr WORD LBN_KILLFOCUS = 5;

// Combo boxes.
constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x0020;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD CBS_OEMCONVERT = 0x0080;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;
constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x0400;
constexpr DWORD CBS_DISABLENOSCROLL = 0x0800;
constexpr DWORD CBS_UPPERCASE = 0x2000;
constexpr DWORD CBS_LOWERCASE = 0x4000;
constexpr UINT CB_GETEDITSEL = 0x0140;
constexpr UINT CB_LIMITTEXT = 0x0141;
constexpr UINT CB_SETEDITSEL = 0x0142;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_DIR = 0x0145;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_FINDSTRING = 0x014C;
constexpr UINT CB_SELECTSTRING = 0x014D;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_GETDROPPEDCONTROLRECT = 0x0152;
constexpr UINT CB_SETITEMHEIGHT = 0x0153;
constexpr UINT CB_GETITEMHEIGHT = 0x0154;
constexpr UINT CB_SETEXTENDEDUI = 0x0155;
constexpr UINT CB_GETEXTENDEDUI = 0x0156;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
constexpr UINT CB_SETLOCALE = 0x0159;
constexpr UINT CB_GETLOCALE = 0x015A;
constexpr UINT CB_GETTOPINDEX = 0x015B;
constexpr UINT CB_SETTOPINDEX = 0x015C;
constexpr UINT CB_GETHORIZONTALEXTENT = 0x015D;
constexpr UINT CB_SETHORIZONTALEXTENT = 0x015E;
constexpr UINT CB_GETDROPPEDWIDTH = 0x015F;
constexpr UINT CB_SETDROPPEDWIDTH = 0x0160;
constexpr UINT CB_INITSTORAGE = 0x0161;
constexpr UINT CB_GETCOMBOBOXINFO = 0x0164;
constexpr LRESULT CB_OKAY = 0;
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT CB_ERRSPACE = -2;
constexpr WORD CBN_ERRSPACE = static_cast<WORD>(-1);
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_DBLCLK = 2;
constexpr WORD CBN_SETFOCUS = 3;
constexpr WORD CBN_KILLFOCUS = 4;
constexpr WORD CBN_EDITCHANGE = 5;
constexpr WORD CBN_EDITUPDATE = 6;
constexpr WORD CBN_DROPDOWN = 7;
constexpr WORD CBN_CLOSEUP = 8;
constexpr WORD CBN_SELENDOK = 9;
constexpr WORD CBN_SELENDCANCEL = 10;

// The parts of a combo box (CB_GETCOMBOBOXINFO).
struct COMBOBOXINFO {
  DWORD cbSize;
  RECT rcItem;
  RECT rcButton;
  DWORD stateButton;
  HWND hwndCombo;
  HWND hwndItem;
  HWND hwndList;
};

// Scroll bars.
constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;
constexpr DWORD SBS_TOPALIGN = 0x0002;
constexpr DWORD SBS_LEFTALIGN = 0x0002;
constexpr DWORD SBS_BOTTOMALIGN = 0x0004;
constexpr DWORD SBS_RIGHTALIGN = 0x0004;
constexpr DWORD SBS_SIZEBOX = 0x0008;
constexpr DWORD SBS_SIZEGRIP = 0x0010;
constexpr UINT SBM_SETPOS = 0x00E0;
constexpr UINT SBM_GETPOS = 0x00E1;
constexpr UINT SBM_SETRANGE = 0x00E2;
constexpr UINT SBM_GETRANGE = 0x00E3;
constexpr UINT SBM_ENABLE_ARROWS = 0x00E4;
constexpr UINT SBM_SETRANGEREDRAW = 0x00E6;
constexpr UINT SBM_SETSCROLLINFO = 0x00E9;
constexpr UINT SBM_GETSCROLLINFO = 0x00EA;
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;
constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINELEFT = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_LINERIGHT = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGELEFT = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_PAGERIGHT = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_LEFT = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_RIGHT = 7;
constexpr WORD SB_ENDSCROLL = 8;
constexpr UINT ESB_ENABLE_BOTH = 0x0000;
constexpr UINT ESB_DISABLE_BOTH = 0x0003;
constexpr UINT ESB_DISABLE_LEFT = 0x0001;
constexpr UINT ESB_DISABLE_RIGHT = 0x0002;
constexpr UINT ESB_DISABLE_UP = 0x0001;
constexpr UINT ESB_DISABLE_DOWN = 0x0002;
constexpr UINT ESB_DISABLE_LTUP = ESB_DISABLE_LEFT;
constexpr UINT ESB_DISABLE_RTDN = ESB_DISABLE_RIGHT;
constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;

// Owner-drawn controls.
constexpr UINT ODT_MENU = 1;
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODT_STATIC = 5;
constexpr UINT ODT_HEADER = 100;
constexpr UINT ODT_TAB = 101;
constexpr UINT ODT_LISTVIEW = 102;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;
constexpr UINT ODS_DEFAULT = 0x0020;
constexpr UINT ODS_HOTLIGHT = 0x0040;
constexpr UINT ODS_INACTIVE = 0x0080;
constexpr UINT ODS_NOACCEL = 0x0100;
constexpr UINT ODS_NOFOCUSRECT = 0x0200;
constexpr UINT ODS_COMBOBOXEDIT = 0x1000;

struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

struct DELETEITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  HWND hwndItem;
  ULONG_PTR itemData;
};

struct COMPAREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  HWND hwndItem;
  UINT itemID1;
  ULONG_PTR itemData1;
  UINT itemID2;
  ULONG_PTR itemData2;
  DWORD dwLocaleId;
};

// ---------------------------------------------------------------------------
// Structures of the window system.

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
using LPCREATESTRUCTW = CREATESTRUCTW*;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};

struct STYLESTRUCT {
  DWORD styleOld;
  DWORD styleNew;
};

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

// WM_HELP's parameter.
constexpr int HELPINFO_WINDOW = 0x0001;
constexpr int HELPINFO_MENUITEM = 0x0002;
struct HELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
};
using LPHELPINFO = HELPINFO*;

// The header of WM_NOTIFY's parameter.
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
using LPNMHDR = NMHDR*;

// Mouse tracking (TrackMouseEvent).
constexpr DWORD TME_HOVER = 0x00000001;
constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_QUERY = 0x40000000;
constexpr DWORD TME_CANCEL = 0x80000000;
constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;
struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};
using LPTRACKMOUSEEVENT = TRACKMOUSEEVENT*;

// Dialog templates: the classic header and item (the extended layout has no
// declared structure; it is read field by field).
#pragma pack(push, 2)
struct DLGTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
};
struct DLGITEMTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  short x;
  short y;
  short cx;
  short cy;
  WORD id;
};
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18);
static_assert(sizeof(DLGITEMTEMPLATE) == 18);
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;

// ---------------------------------------------------------------------------
// System colours, metrics and parameters.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_DESKTOP = COLOR_BACKGROUND;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_BTNHILIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CXFIXEDFRAME = SM_CXDLGFRAME;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYFIXEDFRAME = SM_CYDLGFRAME;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_SWAPBUTTON = 23;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXSIZE = 30;
constexpr int SM_CYSIZE = 31;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CXSIZEFRAME = SM_CXFRAME;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CYSIZEFRAME = SM_CYFRAME;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CMOUSEBUTTONS = 43;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CXMAXIMIZED = 61;
constexpr int SM_CYMAXIMIZED = 62;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
constexpr int SM_CXFOCUSBORDER = 83;
constexpr int SM_CYFOCUSBORDER = 84;
constexpr int SM_REMOTESESSION = 0x1000;

constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr UINT SPI_GETMOUSEHOVERTIME = 0x0066;

// System cursors and icons (MAKEINTRESOURCEW values for LoadCursorW and
// LoadIconW with a null instance).
inline LPCWSTR const IDC_ARROW = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32512));
inline LPCWSTR const IDC_IBEAM = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32513));
inline LPCWSTR const IDC_WAIT = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32514));
inline LPCWSTR const IDC_CROSS = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32515));
inline LPCWSTR const IDC_UPARROW = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32516));
inline LPCWSTR const IDC_SIZENWSE = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32642));
inline LPCWSTR const IDC_SIZENESW = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32643));
inline LPCWSTR const IDC_SIZEWE = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32644));
inline LPCWSTR const IDC_SIZENS = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32645));
inline LPCWSTR const IDC_SIZEALL = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32646));
inline LPCWSTR const IDC_NO = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32648));
inline LPCWSTR const IDC_HAND = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32649));
inline LPCWSTR const IDC_APPSTARTING = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32650));
inline LPCWSTR const IDC_HELP = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32651));
inline LPCWSTR const IDI_APPLICATION = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32512));
inline LPCWSTR const IDI_HAND = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32513));
inline LPCWSTR const IDI_ERROR = IDI_HAND;
inline LPCWSTR const IDI_QUESTION = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32514));
inline LPCWSTR const IDI_EXCLAMATION = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32515));
inline LPCWSTR const IDI_WARNING = IDI_EXCLAMATION;
inline LPCWSTR const IDI_ASTERISK = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32516));
inline LPCWSTR const IDI_INFORMATION = IDI_ASTERISK;
constexpr UINT DI_MASK = 0x0001;
constexpr UINT DI_IMAGE = 0x0002;
constexpr UINT DI_NORMAL = 0x0003;

// LoadImageW flags.
constexpr UINT LR_DEFAULTCOLOR = 0x00000000;
constexpr UINT LR_LOADFROMFILE = 0x00000010;
constexpr UINT LR_DEFAULTSIZE = 0x00000040;
constexpr UINT LR_SHARED = 0x00008000;

// Clipboard formats.
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_LOCALE = 16;

// Menus.
constexpr UINT MF_INSERT = 0x00000000;
constexpr UINT MF_STRING = 0x00000000;
constexpr UINT MF_ENABLED = 0x00000000;
constexpr UINT MF_UNCHECKED = 0x00000000;
constexpr UINT MF_BYCOMMAND = 0x00000000;
constexpr UINT MF_GRAYED = 0x00000001;
constexpr UINT MF_DISABLED = 0x00000002;
constexpr UINT MF_CHECKED = 0x00000008;
constexpr UINT MF_POPUP = 0x00000010;
constexpr UINT MF_BYPOSITION = 0x00000400;
constexpr UINT MF_SEPARATOR = 0x00000800;
constexpr UINT MF_END = 0x00000080;
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

// WinHelpW commands.
constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_CONTENTS = 0x0003;
constexpr UINT HELP_HELPONHELP = 0x0004;
constexpr UINT HELP_CONTEXTPOPUP = 0x0008;
constexpr UINT HELP_CONTEXTMENU = 0x000A;
constexpr UINT HELP_FINDER = 0x000B;
constexpr UINT HELP_WM_HELP = 0x000C;

// Standard timer bounds: shorter periods are raised to the minimum.
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Class names of the built-in and standard classes.
inline constexpr const char16_t* WC_DIALOG = u"#32770";
inline constexpr const char16_t* WC_BUTTON = u"Button";
inline constexpr const char16_t* WC_STATIC = u"Static";
inline constexpr const char16_t* WC_EDIT = u"Edit";
inline constexpr const char16_t* WC_LISTBOX = u"ListBox";
inline constexpr const char16_t* WC_COMBOBOX = u"ComboBox";
inline constexpr const char16_t* WC_COMBOLBOX = u"ComboLBox";
inline constexpr const char16_t* WC_SCROLLBAR = u"ScrollBar";

extern "C" {

// ---------------------------------------------------------------------------
// Classes. Class names compare without case; a class of an instance is found
// before a global (CS_GLOBALCLASS or system) class of the same name. A null
// instance registers (and creates windows of) the process image's classes;
// GetClassInfoExW with a null instance finds global and system classes only.
TQDX_PLATFORM_API ATOM RegisterClassExW(const WNDCLASSEXW* window_class);
TQDX_PLATFORM_API ATOM RegisterClassW(const WNDCLASSW* window_class);
// Fails with ERROR_CLASS_HAS_WINDOWS while windows of the class live.
TQDX_PLATFORM_API BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
TQDX_PLATFORM_API BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR class_name, WNDCLASSEXW* window_class);
TQDX_PLATFORM_API BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR class_name, WNDCLASSW* window_class);
TQDX_PLATFORM_API int GetClassNameW(HWND window, LPWSTR buffer, int capacity);
TQDX_PLATFORM_API ULONG_PTR GetClassLongPtrW(HWND window, int index);
TQDX_PLATFORM_API ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value);

// ---------------------------------------------------------------------------
// Windows. Creation sends WM_GETMINMAXINFO (top-level), WM_NCCREATE,
// WM_NCCALCSIZE, WM_CREATE, then WM_SIZE and WM_MOVE; a child is placed
// below its siblings, so z-order is creation order and tab order. A child
// without WS_EX_NOPARENTNOTIFY sends WM_PARENTNOTIFY to its parents.
// FALSE from WM_NCCREATE or -1 from WM_CREATE destroys the window and
// returns null. For a child, `menu` is its control id.
TQDX_PLATFORM_API HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                                       int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                       LPVOID param);
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);
// Hides the window, sends WM_DESTROY to it and then its children (parents
// first), then WM_NCDESTROY children first; owned windows go first. A
// window destroyed while one of its own messages runs is freed when that
// message returns; its handle fails from the moment it is destroyed.
TQDX_PLATFORM_API BOOL DestroyWindow(HWND window);
TQDX_PLATFORM_API BOOL IsWindow(HWND window);
TQDX_PLATFORM_API BOOL IsChild(HWND parent, HWND window);
TQDX_PLATFORM_API HWND GetParent(HWND window);
TQDX_PLATFORM_API HWND SetParent(HWND window, HWND new_parent);
TQDX_PLATFORM_API HWND GetAncestor(HWND window, UINT flags);
TQDX_PLATFORM_API HWND GetWindow(HWND window, UINT relation);
TQDX_PLATFORM_API HWND GetTopWindow(HWND window);
TQDX_PLATFORM_API HWND GetDesktopWindow();
// Top-level windows by class and/or title (null or empty matches any),
// compared without case.
TQDX_PLATFORM_API HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name);
TQDX_PLATFORM_API HWND FindWindowExW(HWND parent, HWND child_after, LPCWSTR class_name, LPCWSTR window_name);
TQDX_PLATFORM_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM lParam);
TQDX_PLATFORM_API BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam);
TQDX_PLATFORM_API BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC callback, LPARAM lParam);
TQDX_PLATFORM_API DWORD GetWindowThreadProcessId(HWND window, LPDWORD process_id);
TQDX_PLATFORM_API BOOL IsWindowUnicode(HWND window);

// Slots: the GWL*/GWLP* indexes above, or a byte offset into the class's
// extra window bytes (cbWndExtra; a dialog's DWLP_* slots). An index out of
// range fails with ERROR_INVALID_INDEX. Setting GWLP_WNDPROC subclasses the
// window and returns the procedure it replaces; setting GWL_STYLE or
// GWL_EXSTYLE sends WM_STYLECHANGING and WM_STYLECHANGED.
TQDX_PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
TQDX_PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
TQDX_PLATFORM_API LONG GetWindowLongW(HWND window, int index);
TQDX_PLATFORM_API LONG SetWindowLongW(HWND window, int index, LONG value);
TQDX_PLATFORM_API WORD GetWindowWord(HWND window, int index);

// Properties: named values of a window.
TQDX_PLATFORM_API BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data);
TQDX_PLATFORM_API HANDLE GetPropW(HWND window, LPCWSTR name);
TQDX_PLATFORM_API HANDLE RemovePropW(HWND window, LPCWSTR name);

// Text: WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH to a window of this
// thread; a window of another thread is read from its stored text.
// SetWindowTextW fails (0, ERROR_INVALID_WINDOW_HANDLE) for a window that
// does not exist. GetWindowTextW copies at most capacity - 1 characters and
// a terminator and returns the characters copied; 0 for an empty text, a
// missing buffer or a window that does not exist.
TQDX_PLATFORM_API BOOL SetWindowTextW(HWND window, LPCWSTR text);
TQDX_PLATFORM_API int GetWindowTextW(HWND window, LPWSTR buffer, int capacity);
TQDX_PLATFORM_API int GetWindowTextLengthW(HWND window);

// Geometry. Window rectangles are in screen coordinates, client rectangles
// start at (0, 0). A border (WS_BORDER, WS_DLGFRAME, WS_THICKFRAME,
// WS_EX_CLIENTEDGE ...) and a caption shrink the client area as
// WM_NCCALCSIZE's default answer says.
TQDX_PLATFORM_API BOOL GetWindowRect(HWND window, LPRECT rect);
TQDX_PLATFORM_API BOOL GetClientRect(HWND window, LPRECT rect);
TQDX_PLATFORM_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
TQDX_PLATFORM_API BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
TQDX_PLATFORM_API BOOL BringWindowToTop(HWND window);
TQDX_PLATFORM_API BOOL ClientToScreen(HWND window, LPPOINT point);
TQDX_PLATFORM_API BOOL ScreenToClient(HWND window, LPPOINT point);
// Returns the horizontal offset in the low word and the vertical in the high.
TQDX_PLATFORM_API int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
TQDX_PLATFORM_API BOOL IsIconic(HWND window);
TQDX_PLATFORM_API BOOL IsZoomed(HWND window);

// Visibility and enabling. ShowWindow returns whether the window was
// visible before; EnableWindow whether it was disabled before.
TQDX_PLATFORM_API BOOL ShowWindow(HWND window, int command);
TQDX_PLATFORM_API BOOL IsWindowVisible(HWND window);
TQDX_PLATFORM_API BOOL EnableWindow(HWND window, BOOL enable);
TQDX_PLATFORM_API BOOL IsWindowEnabled(HWND window);

// Hit-testing without messages: the deepest window at a screen point that
// is visible and enabled (a disabled child gives its parent); no
// WM_NCHITTEST is sent. ChildWindowFromPoint takes a client point of the
// parent and looks at its direct children only.
TQDX_PLATFORM_API HWND WindowFromPoint(POINT point);
TQDX_PLATFORM_API HWND ChildWindowFromPoint(HWND parent, POINT point);
TQDX_PLATFORM_API HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);

// ---------------------------------------------------------------------------
// Procedures and messages.
TQDX_PLATFORM_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TQDX_PLATFORM_API LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once (nested); a window of another thread
// is refused (0, ERROR_WINDOW_OF_OTHER_THREAD).
TQDX_PLATFORM_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Posts to the queue of the window's thread (or the caller's thread for a
// null window); any thread may post.
TQDX_PLATFORM_API BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TQDX_PLATFORM_API BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam);
TQDX_PLATFORM_API void PostQuitMessage(int exit_code);
// Retrieval order: posted messages, input, WM_QUIT, the script's next
// input step (platform/user/ui_script.h), WM_PAINT of a window with an
// invalid area, then WM_TIMER of a due timer. A filter window takes its
// children's messages too; a filter range of 0, 0 takes every message.
// When the queue holds nothing, the caller's idle point runs the next
// scripted step; PeekMessageW and GetMessageW then take what it produced.
TQDX_PLATFORM_API BOOL PeekMessageW(LPMSG msg, HWND window, UINT filter_min, UINT filter_max, UINT remove);
// 0 for WM_QUIT (and when the script is spent and nothing is left to
// wait for), -1 once the headless run has failed (see ui_script.h).
TQDX_PLATFORM_API BOOL GetMessageW(LPMSG msg, HWND window, UINT filter_min, UINT filter_max);
TQDX_PLATFORM_API BOOL WaitMessage();
// WM_KEYDOWN of a key that types posts WM_CHAR.
TQDX_PLATFORM_API BOOL TranslateMessage(const MSG* msg);
TQDX_PLATFORM_API LRESULT DispatchMessageW(const MSG* msg);
TQDX_PLATFORM_API DWORD GetMessagePos();
TQDX_PLATFORM_API LONG GetMessageTime();
TQDX_PLATFORM_API DWORD GetQueueStatus(UINT flags);
TQDX_PLATFORM_API BOOL InSendMessage();
// Messages of names registered at run time: 0xC000 to 0xFFFF, the same
// number for the same name (without case).
TQDX_PLATFORM_API UINT RegisterWindowMessageW(LPCWSTR name);

// Timers run on the kernel clock (GetTickCount; a fake clock in tests): a
// timer is due when its period has passed since it was set or last fired;
// WM_TIMER is generated when the queue is otherwise empty, once per due
// timer however late. Setting an existing id of the window restarts it.
// With a null window the id is chosen and the timer belongs to the thread.
TQDX_PLATFORM_API UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
TQDX_PLATFORM_API BOOL KillTimer(HWND window, UINT_PTR id);

// ---------------------------------------------------------------------------
// Focus, activation, keyboard and mouse.
// SetFocus sends WM_KILLFOCUS to the old focus, then WM_SETFOCUS to the new
// one, activating the new one's top-level window first; a window that is
// disabled (or has a disabled ancestor) cannot take the focus, and
// disabling the focus window or its ancestor takes the focus away.
TQDX_PLATFORM_API HWND SetFocus(HWND window);
TQDX_PLATFORM_API HWND GetFocus();
TQDX_PLATFORM_API HWND GetActiveWindow();
TQDX_PLATFORM_API HWND SetActiveWindow(HWND window);
TQDX_PLATFORM_API HWND GetForegroundWindow();
TQDX_PLATFORM_API BOOL SetForegroundWindow(HWND window);
TQDX_PLATFORM_API HWND GetCapture();
TQDX_PLATFORM_API HWND SetCapture(HWND window);
TQDX_PLATFORM_API BOOL ReleaseCapture();
// High bit: the key is down; low bit: toggled (VK_CAPITAL ...).
TQDX_PLATFORM_API SHORT GetKeyState(int virtual_key);
TQDX_PLATFORM_API SHORT GetAsyncKeyState(int virtual_key);
TQDX_PLATFORM_API BOOL GetCursorPos(LPPOINT point);
TQDX_PLATFORM_API BOOL SetCursorPos(int x, int y);
TQDX_PLATFORM_API HCURSOR SetCursor(HCURSOR cursor);
TQDX_PLATFORM_API HCURSOR GetCursor();
TQDX_PLATFORM_API int ShowCursor(BOOL show);
TQDX_PLATFORM_API BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);
TQDX_PLATFORM_API UINT GetDoubleClickTime();
// Records the beep (ui_script.h counts them).
TQDX_PLATFORM_API BOOL MessageBeep(UINT type);
// Carets are recorded, never drawn.
TQDX_PLATFORM_API BOOL CreateCaret(HWND window, HBITMAP bitmap, int width, int height);
TQDX_PLATFORM_API BOOL DestroyCaret();
TQDX_PLATFORM_API BOOL SetCaretPos(int x, int y);
TQDX_PLATFORM_API BOOL GetCaretPos(LPPOINT point);
TQDX_PLATFORM_API BOOL ShowCaret(HWND window);
TQDX_PLATFORM_API BOOL HideCaret(HWND window);

// ---------------------------------------------------------------------------
// Painting and device contexts. A window's invalid area is kept as its
// bounding rectangle. A DC holds its window, its origin on the screen and
// its clip (the client area, the paint area between BeginPaint and
// EndPaint, and rectangles excluded or intersected since); nothing is drawn.
TQDX_PLATFORM_API BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
TQDX_PLATFORM_API BOOL ValidateRect(HWND window, const RECT* rect);
TQDX_PLATFORM_API BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
TQDX_PLATFORM_API BOOL UpdateWindow(HWND window);
TQDX_PLATFORM_API BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);
// Sends WM_ERASEBKGND when the area was invalidated with erase, validates
// the window and returns a DC clipped to the paint area.
TQDX_PLATFORM_API HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
TQDX_PLATFORM_API BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
TQDX_PLATFORM_API HDC GetDC(HWND window);
TQDX_PLATFORM_API HDC GetWindowDC(HWND window);
TQDX_PLATFORM_API int ReleaseDC(HWND window, HDC dc);
TQDX_PLATFORM_API HWND WindowFromDC(HDC dc);
// Clip answers.
constexpr int REGION_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
// In the DC's logical (client) coordinates.
TQDX_PLATFORM_API int GetClipBox(HDC dc, LPRECT rect);
TQDX_PLATFORM_API int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
TQDX_PLATFORM_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
TQDX_PLATFORM_API BOOL GetDCOrgEx(HDC dc, LPPOINT origin);
TQDX_PLATFORM_API BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
TQDX_PLATFORM_API BOOL GetViewportOrgEx(HDC dc, LPPOINT origin);

// Scroll bars of a window (SB_HORZ, SB_VERT) are kept with the window; SB_CTL
// forwards to the scroll-bar control through SBM_* messages.
TQDX_PLATFORM_API int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw);
TQDX_PLATFORM_API BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info);
TQDX_PLATFORM_API int SetScrollPos(HWND window, int bar, int pos, BOOL redraw);
TQDX_PLATFORM_API int GetScrollPos(HWND window, int bar);
TQDX_PLATFORM_API BOOL SetScrollRange(HWND window, int bar, int min_pos, int max_pos, BOOL redraw);
TQDX_PLATFORM_API BOOL GetScrollRange(HWND window, int bar, LPINT min_pos, LPINT max_pos);
TQDX_PLATFORM_API BOOL EnableScrollBar(HWND window, UINT bar, UINT arrows);
TQDX_PLATFORM_API BOOL ShowScrollBar(HWND window, int bar, BOOL show);

// ---------------------------------------------------------------------------
// Rectangles.
TQDX_PLATFORM_API BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
TQDX_PLATFORM_API BOOL SetRectEmpty(LPRECT rect);
TQDX_PLATFORM_API BOOL CopyRect(LPRECT destination, const RECT* source);
TQDX_PLATFORM_API BOOL InflateRect(LPRECT rect, int dx, int dy);
TQDX_PLATFORM_API BOOL OffsetRect(LPRECT rect, int dx, int dy);
// FALSE (and an empty result) when the rectangles do not overlap.
TQDX_PLATFORM_API BOOL IntersectRect(LPRECT destination, const RECT* a, const RECT* b);
TQDX_PLATFORM_API BOOL UnionRect(LPRECT destination, const RECT* a, const RECT* b);
TQDX_PLATFORM_API BOOL SubtractRect(LPRECT destination, const RECT* a, const RECT* b);
TQDX_PLATFORM_API BOOL EqualRect(const RECT* a, const RECT* b);
TQDX_PLATFORM_API BOOL IsRectEmpty(const RECT* rect);
// Left and top edges inside, right and bottom outside.
TQDX_PLATFORM_API BOOL PtInRect(const RECT* rect, POINT point);

// ---------------------------------------------------------------------------
// Dialogs. Templates are in the extended layout (DLGTEMPLATEEX, dlgVer 1,
// signature 0xFFFF) or the classic one; both are checked against their size
// (counts, strings and terminators, item alignment) and a bad template
// fails like a missing one. Dialog units map to pixels with fixed base
// units of 6 x 13 (x * 6 / 4, y * 13 / 8).
//
// Creation: the dialog window (class "#32770" unless the template names
// one) gets WM_SETFONT with the template's font, then each control is
// created in order with WS_CHILD and WS_EX_NOPARENTNOTIFY, its creation
// data in lpCreateParams and, for a title given as an ordinal, the window
// name {0xFFFF, ordinal, 0} (an owner-drawn control sends WM_MEASUREITEM
// as it is created, so before WM_INITDIALOG), then WM_INITDIALOG goes to
// the procedure with `init_param`; TRUE gives the focus to the first
// control with WS_TABSTOP. A control that cannot be created fails the
// dialog unless the template has DS_NOFAILCREATE. The dialog procedure is
// in DWLP_DLGPROC before the window's first message.
//
// The dialog procedure's answer: FALSE lets the dialog manager's default
// run; TRUE means handled and the message's result is DWLP_MSGRESULT, except
// for WM_CTLCOLOR*, WM_COMPAREITEM, WM_VKEYTOITEM, WM_CHARTOITEM,
// WM_QUERYDRAGICON and WM_INITDIALOG, whose result is the answer itself (a
// brush for WM_CTLCOLOR*).
//
// DialogBoxParamW disables the owner (the top-level window of `parent`),
// runs a modal loop until EndDialog and returns EndDialog's value; -1 when
// the template cannot be found or read, or the run failed. Modal loops nest.
// The Indirect forms take a template in the caller's memory, which has no
// size: it is trusted to be well formed (templates from files go through
// the resource calls, which know their size).
TQDX_PLATFORM_API INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent,
                                          DLGPROC procedure, LPARAM init_param);
TQDX_PLATFORM_API INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* dialog_template,
                                                  HWND parent, DLGPROC procedure, LPARAM init_param);
// A modeless dialog; a null procedure is allowed (the default handles all).
// Null when the template cannot be found or read.
TQDX_PLATFORM_API HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent,
                                          DLGPROC procedure, LPARAM init_param);
TQDX_PLATFORM_API HWND CreateDialogIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* dialog_template,
                                                  HWND parent, DLGPROC procedure, LPARAM init_param);
// Ends a modal dialog's loop with `result` (the dialog is destroyed when
// the loop returns). For a modeless dialog it only hides the window.
TQDX_PLATFORM_API BOOL EndDialog(HWND dialog, INT_PTR result);
// The default procedure of dialogs: calls the dialog procedure, then does
// the default handling (WM_CLOSE -> IDCANCEL, focus keeping, default push
// button, WM_CTLCOLOR* brushes, WM_ERASEBKGND).
TQDX_PLATFORM_API LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Keyboard navigation: Tab / Shift+Tab through WS_TABSTOP controls, arrows
// within a WS_GROUP group, Enter -> the default button (IDOK), Escape ->
// IDCANCEL, unless the focus control asks for the keys (WM_GETDLGCODE).
// TRUE when the message was taken (and dispatched).
TQDX_PLATFORM_API BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
TQDX_PLATFORM_API HWND GetDlgItem(HWND dialog, int id);
TQDX_PLATFORM_API int GetDlgCtrlID(HWND window);
TQDX_PLATFORM_API LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
TQDX_PLATFORM_API BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
TQDX_PLATFORM_API UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity);
TQDX_PLATFORM_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
// Leading and trailing blanks are skipped; *translated is FALSE for text
// that is not a number of the range (the result is then 0).
TQDX_PLATFORM_API UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed);
// Through BM_SETCHECK / BM_GETCHECK.
TQDX_PLATFORM_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
TQDX_PLATFORM_API UINT IsDlgButtonChecked(HWND dialog, int id);
TQDX_PLATFORM_API BOOL CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id);
TQDX_PLATFORM_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
TQDX_PLATFORM_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
TQDX_PLATFORM_API BOOL MapDialogRect(HWND dialog, LPRECT rect);
// Horizontal base unit in the low word, vertical in the high: 6 and 13.
TQDX_PLATFORM_API LONG GetDialogBaseUnits();

// A message box is a modal dialog of its own: a static text (id
// IDC_STATIC) and push buttons with the IDOK ... ids of its type,
// so scripted steps click them by id. Returns the id of the button; an
// owner of null uses the active window. A box left idle by a spent script
// answers its default button (MB_DEFBUTTON1 ...), and its record says so;
// Escape or the close box give its cancel answer (IDCANCEL, else IDNO,
// else IDOK, else its first button); 0 when the run failed. Each box is
// recorded (ui_script.h).
TQDX_PLATFORM_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// Help: records the call (ui_script.h); there is no help viewer.
TQDX_PLATFORM_API BOOL WinHelpW(HWND window, LPCWSTR help_file, UINT command, ULONG_PTR data);

// ---------------------------------------------------------------------------
// Menus: popup menus whose choice comes from a scripted step; TrackPopupMenu
// answers 0 (and sends nothing) when no step chooses an item.
TQDX_PLATFORM_API HMENU CreatePopupMenu();
TQDX_PLATFORM_API HMENU CreateMenu();
TQDX_PLATFORM_API BOOL DestroyMenu(HMENU menu);
TQDX_PLATFORM_API BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCWSTR text);
TQDX_PLATFORM_API BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text);
TQDX_PLATFORM_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
TQDX_PLATFORM_API int GetMenuItemCount(HMENU menu);
TQDX_PLATFORM_API UINT GetMenuItemID(HMENU menu, int position);
TQDX_PLATFORM_API HMENU GetSubMenu(HMENU menu, int position);
TQDX_PLATFORM_API int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int capacity, UINT flags);
TQDX_PLATFORM_API BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
TQDX_PLATFORM_API DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
// A menu resource (RT_MENU) in the classic template layout.
TQDX_PLATFORM_API HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
// With TPM_RETURNCMD returns the chosen command; otherwise posts WM_COMMAND
// to `owner` and returns TRUE when an item was chosen.
TQDX_PLATFORM_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                                      const RECT* rect);

// ---------------------------------------------------------------------------
// Resources of user32: strings (RT_STRING blocks of 16), cursors and icons
// (handles of the stand-in's own; the system ones with a null instance).
TQDX_PLATFORM_API int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int capacity);
TQDX_PLATFORM_API HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
TQDX_PLATFORM_API HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
// IMAGE_CURSOR and IMAGE_ICON; other types fail (null).
TQDX_PLATFORM_API HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
TQDX_PLATFORM_API BOOL DestroyCursor(HCURSOR cursor);
TQDX_PLATFORM_API BOOL DestroyIcon(HICON icon);
// Draws an icon with its top left at (x, y), `cx` by `cy` pixels (0: the
// icon's own size, or SM_CXICON for a system icon): the pixels its mask
// keeps, in the colours of its picture. A module icon is drawn from its
// RT_ICON resource; the system icons (IDI_*) are plain shapes. `step`,
// `background` and `flags` other than DI_NORMAL are not read. FALSE for a
// handle that is no icon.
TQDX_PLATFORM_API BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH background,
                                  UINT flags);
TQDX_PLATFORM_API BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

// ---------------------------------------------------------------------------
// Clipboard. CF_TEXT and CF_UNICODETEXT are converted into each other (ANSI
// code page) when only one was set. Data handles are blocks of the kernel
// heap (GlobalAlloc); SetClipboardData takes ownership of the block.
TQDX_PLATFORM_API BOOL OpenClipboard(HWND owner);
TQDX_PLATFORM_API BOOL CloseClipboard();
TQDX_PLATFORM_API BOOL EmptyClipboard();
TQDX_PLATFORM_API HANDLE SetClipboardData(UINT format, HANDLE data);
TQDX_PLATFORM_API HANDLE GetClipboardData(UINT format);
TQDX_PLATFORM_API BOOL IsClipboardFormatAvailable(UINT format);
TQDX_PLATFORM_API int CountClipboardFormats();
TQDX_PLATFORM_API HWND GetClipboardOwner();

// ---------------------------------------------------------------------------
// System metrics, colours and parameters of the stand-in desktop:
// 1920 x 1080 by default, scroll arrows 17 pixels (SM_CXHSCROLL ...).
TQDX_PLATFORM_API int GetSystemMetrics(int index);
TQDX_PLATFORM_API DWORD GetSysColor(int index);
// One brush per colour, owned by the system (never deleted).
TQDX_PLATFORM_API HBRUSH GetSysColorBrush(int index);
// SPI_GETWORKAREA: the screen less the task bar; SPI_GETMOUSEHOVERTIME.
TQDX_PLATFORM_API BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);

}  // extern "C"

namespace standin {

// A plain window holding `text` (none for empty), as a dialog's control
// would; an "Edit" window once the standard controls are registered.
TQDX_PLATFORM_API HWND CreateTextWindow(const char16_t* text);

}  // namespace standin

#include "platform/user/commctrl.h"
#include "platform/user/resources.h"
#include "platform/user/resource_modules.h"
#include "platform/user/ui_script.h"
#include "platform/user/commdlg.h"
#include "platform/user/recorded_calls.h"
