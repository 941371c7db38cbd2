// The process's command line, split as the C run time splits it.
#include "platform/win32/Win32Internal.h"

#include <cstring>

#include "platform/Platform.h"


namespace Platform {

namespace {

bool IsBlank(WCHAR character) { return character == L' ' || character == L'\t'; }

}  // namespace

ArgumentList SplitCommandLine(const WCHAR* position, UINT codePage) {
    // Each argument takes at least one character of the line, its terminator
    // included; the name alone may take two ("") and give none.
    auto* wide = new WCHAR[::lstrlenW(position) + 2];
    WCHAR* end = wide;
    if (*position == L'"') {
        for (++position; *position != L'\0' && *position != L'"'; ) *end++ = *position++;
        if (*position != L'\0') ++position;
    } else {
        while (*position != L'\0' && !IsBlank(*position)) *end++ = *position++;
    }
    *end++ = L'\0';
    ArgumentList list;
    list.Count = 1;
    for (;;) {
        while (IsBlank(*position)) ++position;
        if (*position == L'\0') break;
        bool inQuotes = false;
        for (;;) {
            unsigned backslashes = 0;
            for (; *position == L'\\'; ++position) ++backslashes;
            if (*position == L'"') {
                for (; backslashes >= 2; backslashes -= 2) *end++ = L'\\';
                if (backslashes == 1) {
                    *end++ = L'"';
                } else if (inQuotes && position[1] == L'"') {
                    *end++ = L'"';
                    ++position;
                } else {
                    inQuotes = !inQuotes;
                }
                ++position;
                continue;
            }
            for (; backslashes > 0; --backslashes) *end++ = L'\\';
            if (*position == L'\0' || (!inQuotes && IsBlank(*position))) break;
            *end++ = *position++;
        }
        *end++ = L'\0';
        ++list.Count;
    }
    const int wideLength = static_cast<int>(end - wide);
    // UTF-8 has every character, so no look-alike, and refuses the flag that
    // forbids them; what it cannot hold (half a surrogate pair) fails there.
    const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    const int length = ::WideCharToMultiByte(codePage, flags, wide, wideLength, nullptr, 0, nullptr, nullptr);
    auto* text = new char[length > 0 ? length : 1];
    if (length <= 0 ||
        ::WideCharToMultiByte(codePage, flags, wide, wideLength, text, length, nullptr, nullptr) != length) {
        // Nothing the launcher can read: no arguments at all, never fewer.
        text[0] = '\0';
        list.Count = 0;
    }
    delete[] wide;
    list.Values = text;
    return list;
}

namespace {

const ArgumentList& Arguments() {
    static ArgumentList list = SplitCommandLine(::GetCommandLineW(), ::GetACP());
    return list;
}

}  // namespace

int GetArgumentCount() { return Arguments().Count; }
const char* GetArgument(int index) {
    const ArgumentList& list = Arguments();
    if (index < 0 || index >= list.Count) return "";
    const char* value = list.Values;
    for (; index > 0; --index) value += std::strlen(value) + 1;
    return value;
}

}  // namespace Platform
