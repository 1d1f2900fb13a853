#include "platform/format.h"

#include <algorithm>

namespace {

using Kind = FormatArg::Kind;

// By error number.
// clang-format off
constexpr const CHAR8* kErrorNames[] = {
    nullptr,                "Load Error",           "Invalid Parameter",    "Unsupported",
    "Bad Buffer Size",      "Buffer Too Small",     "Not Ready",            "Device Error",
    "Write Protected",      "Out of Resources",     "Volume Corrupt",       "Volume Full",
    "No Media",             "Media changed",        "Not Found",            "Access Denied",
    "No Response",          "No mapping",           "Time out",             "Not started",
    "Already started",      "Aborted",              "ICMP Error",           "TFTP Error",
    "Protocol Error",       "Incompatible Version", "Security Violation",   "CRC Error",
};
// clang-format on

struct Conversion {
  bool left = false;
  bool zeros = false;
  UINTN width = 0;
  CHAR16 letter = 0;
};

// Reads what follows a '%' and moves past it.
Conversion ParseConversion(const CHAR16*& at) {
  Conversion conversion;
  for (; *at == u'-' || *at == u'0'; ++at) (*at == u'-' ? conversion.left : conversion.zeros) = true;
  for (; *at >= u'0' && *at <= u'9'; ++at) conversion.width = conversion.width * 10 + (*at - u'0');
  while (*at == u'l') ++at;
  if (*at != 0) conversion.letter = *at++;
  return conversion;
}

const CHAR8* StatusName(EFI_STATUS status) {
  if (status == EFI_SUCCESS) return "Success";
  const UINT64 number = status ^ ErrorStatus(0);
  return number < std::size(kErrorNames) ? kErrorNames[number] : nullptr;
}

template <class Char>
class Writer {
 public:
  explicit Writer(std::span<Char> out) : out_(out) {}

  UINTN Run(const CHAR16* at, FormatArgs args) {
    if (out_.empty()) return 0;
    const FormatArg* next = args.begin();
    while (*at != 0) {
      const CHAR16 c = *at++;
      const Conversion conversion = c == u'%' ? ParseConversion(at) : Conversion{};
      if (conversion.letter == 0 || conversion.letter == u'%') {
        Put(c);
      } else {
        PutArgument(conversion, next != args.end() ? *next++ : FormatArg("?"));
      }
    }
    out_[length_] = 0;
    return length_;
  }

 private:
  void Put(CHAR16 c, UINTN times = 1) {
    for (; times > 0 && length_ + 1 < out_.size(); --times) out_[length_++] = static_cast<Char>(c);
  }

  void PutText(const Conversion& conversion, const FormatArg& arg) {
    const UINTN padding = conversion.width - std::min(conversion.width, arg.size);
    if (!conversion.left) Put(u' ', padding);
    for (UINTN i = 0; i < arg.size; ++i) {
      Put(arg.kind == Kind::kAscii ? static_cast<const UINT8*>(arg.text)[i]
                                   : static_cast<const CHAR16*>(arg.text)[i]);
    }
    if (conversion.left) Put(u' ', padding);
  }

  void PutNumber(const Conversion& conversion, const FormatArg& arg) {
    const UINT32 base = conversion.letter == u'd' ? 10 : 16;
    const bool minus = base == 10 && arg.negative;
    UINT64 value = minus ? 0 - arg.number : arg.number & (~UINT64{0} >> (64 - 8 * arg.size));
    const CHAR8* digits = conversion.letter == u'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    CHAR8 text[32];
    const UINTN width = conversion.zeros && !conversion.left ? std::min(conversion.width, sizeof text) : 0;
    UINTN used = 0;
    do {
      text[sizeof text - ++used] = digits[value % base];
      value /= base;
    } while (value != 0 || used + minus < width);
    if (minus) text[sizeof text - ++used] = '-';
    PutText(conversion, std::string_view(std::end(text) - used, used));
  }

  void PutArgument(const Conversion& conversion, const FormatArg& arg) {
    const bool wants_text = conversion.letter == u's' || conversion.letter == u'a';
    if (wants_text == (arg.kind == Kind::kNumber)) return PutText(conversion, "?");
    if (wants_text) return PutText(conversion, arg);
    if (conversion.letter == u'c') {
      const auto c = static_cast<CHAR16>(arg.size == 1 ? arg.number & 0xFF : arg.number);
      return PutText(conversion, std::u16string_view(&c, 1));
    }
    const CHAR8* name = conversion.letter == u'r' ? StatusName(arg.number) : nullptr;
    return name != nullptr ? PutText(conversion, name) : PutNumber(conversion, arg);
  }

  std::span<Char> out_;
  UINTN length_ = 0;
};

}  // namespace

UINTN UnicodeSPrint(std::span<CHAR16> out, Format format, FormatArgs args) {
  return Writer(out).Run(format.text, args);
}

UINTN AsciiSPrint(std::span<CHAR8> out, Format format, FormatArgs args) {
  return Writer(out).Run(format.text, args);
}
