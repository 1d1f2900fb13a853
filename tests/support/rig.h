// A simulated machine with an old firmware in its flash, a new image to write, and ways to see what happened.
#pragma once

#include "tests/support/builders.h"

// Called when a rig's life ends with a complaint or a leak. The tests fail; the fuzzers abort.
void ReportProblem(const std::string& problem);

class Rig : public sim::Machine {
 public:
  explicit Rig(const sim::Config& initial = SmallFlash());
  ~Rig();

  // The launcher's whole run, carrying `image`.
  EFI_STATUS Launch(const std::string& ini = "[none]", const Bytes& ec = {});

  // What a front end does first. Start also runs DriverInit, loads the settings and forgets the noise of
  // both.
  void Load(const sim::Payload& payload = {});
  void Start(const std::string& ini = "", const sim::Payload& payload = {});
  bool Init();
  void Settings(std::string ini);

  FUNCTIONAL_SWITCH Switches();
  void Switch(const std::function<void(FUNCTIONAL_SWITCH&)>& change);

  bool Secure(const Bytes& bios, const Bytes& ec = {});
  bool Shell(const Bytes& file);

  template <class Result = void, class... Args>
  Result Call(const CHAR16* name, Args... args) {
    return reinterpret_cast<Result (*)(Args...)>(driver->GetFunctionByName(name))(args...);
  }

  // Takes a pool text that the driver handed out.
  std::string Take(CHAR16* text);

  // For each sixteenth of the flash: '.' as it was, 'W' as in `wanted`, '?' neither.
  std::string Blocks(const Bytes& wanted) const;
  std::string Blocks() const { return Blocks(image); }
  bool Untouched() const { return flash == old; }

  // The functions called, such as "1B*16 1A:1,0 1F:3 14": runs are counted, and notices show CL and CH.
  std::string Sequence() const;
  std::vector<sim::LoggedCall> CallsOf(UINT8 function) const { return sim::CallsOf(calls, function); }

  // The action, clear-CMOS flag and completion state that 16h carries now, as three digits.
  std::string Finish();

  // The console's output with plain line feeds.
  std::string Said() const;

  // A file in the first volume's root.
  Bytes& File(const std::string& name) { return disks.volumes[0].files["\\" + name]; }
  bool HasFile(const std::string& name) const { return disks.volumes[0].files.contains("\\" + name); }
  std::string Log() { return ToText(File("pemrox_1.00.27.log")); }

  void Forget();

  sim::Config& config = firmware.config;
  const DRIVER_PROTOCOL* driver = nullptr;
  Bytes old;
  Bytes image;
};

inline const std::string kLogEverything = "[Log_file]\nFlag=1\nLevel=4\n";
constexpr std::string_view kNothingWritten = "................";
