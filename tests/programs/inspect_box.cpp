// Describes the message boxes on the desktop whose caption is the first
// argument, with Win32 calls from inside the Wine prefix, one fact a line:
//   boxes N                 top-level windows with that caption
// and, when there is exactly one:
//   class NAME              its window class ("#32770" for a dialog)
//   owner none|HANDLE       its owner window
//   process NAME            the image name of the process that shows it
//   text TEXT               each visible static text
//   button TEXT             each visible button
//   icon NAME|other         each visible SS_ICON static: the stock icon its
//                           pixels on the screen are, or "other"
// Hidden controls are left out: a message box template holds every button
// and hides those its style does not ask for.

#include <windows.h>

#include <string>
#include <vector>

namespace {

void Print(const std::wstring& line) {
  const std::wstring withEnd = line + L"\n";
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, withEnd.data(), int(withEnd.size()),
                            nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, withEnd.data(), int(withEnd.size()),
                        &out[0], n, nullptr, nullptr);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), out.data(), DWORD(out.size()),
              &written, nullptr);
}

std::wstring Text(HWND window) {
  wchar_t text[1024] = {};
  ::GetWindowTextW(window, text, 1024);
  return text;
}

std::wstring ClassName(HWND window) {
  wchar_t name[256] = {};
  ::GetClassNameW(window, name, 256);
  return name;
}

struct Search {
  std::wstring caption;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM param) {
  Search* search = reinterpret_cast<Search*>(param);
  if (Text(window) == search->caption) search->found.push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

std::wstring ProcessName(HWND window) {
  DWORD processId = 0;
  ::GetWindowThreadProcessId(window, &processId);
  HANDLE process =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) return L"?";
  wchar_t path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  if (!::QueryFullProcessImageNameW(process, 0, path, &size)) path[0] = 0;
  ::CloseHandle(process);
  const std::wstring full = path;
  return full.substr(full.find_last_of(L"\\/") + 1);
}

// The pixels of a rectangle of the screen, or of an icon drawn as a static
// control draws it (background first, then the icon stretched to the
// control), as 32-bit values.
class Pixels {
 public:
  Pixels(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = ::CreateCompatibleDC(nullptr);
    bitmap_ =
        ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    old_ = ::SelectObject(dc_, bitmap_);
  }
  ~Pixels() {
    ::SelectObject(dc_, old_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(dc_);
  }
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;

  void FromScreen(const RECT& rect) {
    HDC screen = ::GetDC(nullptr);
    ::BitBlt(dc_, 0, 0, width_, height_, screen, rect.left, rect.top, SRCCOPY);
    ::ReleaseDC(nullptr, screen);
    ::GdiFlush();
  }
  void FromIcon(HICON icon, DWORD background) {
    // The DIB holds 0x00RRGGBB; a brush takes 0x00BBGGRR.
    HBRUSH brush = ::CreateSolidBrush(RGB(
        GetBValue(background), GetGValue(background), GetRValue(background)));
    RECT all = {0, 0, width_, height_};
    ::FillRect(dc_, &all, brush);
    ::DeleteObject(brush);
    ::DrawIconEx(dc_, 0, 0, icon, width_, height_, 0, nullptr, DI_NORMAL);
    ::GdiFlush();
  }
  DWORD At(int i) const {
    return static_cast<const DWORD*>(bits_)[i] & 0x00FFFFFF;
  }
  bool operator==(const Pixels& other) const {
    for (int i = 0; i < width_ * height_; ++i) {
      if (At(i) != other.At(i)) return false;
    }
    return true;
  }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  void* bits_ = nullptr;
};

// Which stock icon the control shows on the screen. Its pixels are compared
// with each stock icon drawn the same way over the control's background (the
// colour of its top-left pixel, which no stock icon covers). A box that has
// just appeared may not be painted yet, so it is looked at again for a while.
std::wstring IconName(HWND control) {
  RECT rect;
  ::GetWindowRect(control, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return L"other";
  const struct {
    LPCWSTR id;
    const wchar_t* name;
  } stock[] = {{IDI_WARNING, L"warning"},
               {IDI_ERROR, L"error"},
               {IDI_INFORMATION, L"information"},
               {IDI_QUESTION, L"question"}};
  Pixels shown(width, height), drawn(width, height);
  for (int attempt = 0; attempt < 30; ++attempt) {
    shown.FromScreen(rect);
    for (const auto& icon : stock) {
      drawn.FromIcon(::LoadIconW(nullptr, icon.id), shown.At(0));
      if (drawn == shown) return icon.name;
    }
    ::Sleep(100);
  }
  return L"other";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    Print(L"usage: inspect_box.exe CAPTION");
    return 2;
  }
  Search search{argv[1], {}};
  ::EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
  Print(L"boxes " + std::to_wstring(search.found.size()));
  if (search.found.size() != 1) return 0;
  const HWND box = search.found[0];
  Print(L"class " + ClassName(box));
  const HWND owner = ::GetWindow(box, GW_OWNER);
  Print(L"owner " +
        (owner == nullptr
             ? std::wstring(L"none")
             : std::to_wstring(reinterpret_cast<ULONG_PTR>(owner))));
  Print(L"process " + ProcessName(box));
  std::vector<HWND> children;
  ::EnumChildWindows(box, CollectChild, reinterpret_cast<LPARAM>(&children));
  for (HWND child : children) {
    if (!::IsWindowVisible(child)) continue;
    const std::wstring className = ClassName(child);
    const LONG style = ::GetWindowLongW(child, GWL_STYLE);
    if (className == L"Button") {
      Print(L"button " + Text(child));
    } else if (className == L"Static" && (style & SS_TYPEMASK) == SS_ICON) {
      Print(L"icon " + IconName(child));
    } else if (className == L"Static") {
      Print(L"text " + Text(child));
    }
  }
  return 0;
}
