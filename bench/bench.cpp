// make bench: the tool's own cost on the host side, beside references measured in the same run. The
// simulated firmware's answers are timed apart and left out of the tool's time, and the firmware's side of
// a plain loop's reads and writes is left out of the loop's.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/package/containers.h"
#include "tests/support/files.h"
#include "tests/support/rig.h"

void ReportProblem(const std::string& problem) {
  std::fprintf(stderr, "bench: %s\n", problem.c_str());
  std::exit(EXIT_FAILURE);
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 15;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double MillisecondsSince(Clock::time_point start) { return Milliseconds(Clock::now() - start); }

// Keeps the compiler from dropping work whose result nobody reads.
template <typename Value>
Value Used(Value value) {
  asm volatile("" : : "r"(value) : "memory");
  return value;
}

// `round` returns the time of its measured part.
double Best(const std::function<double()>& round, int rounds = kRounds) {
  double best = round();
  while (--rounds > 0) best = std::min(best, round());
  return best;
}

double Timed(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return MillisecondsSince(start);
}

// The time of one reading of the clock. Each answer of the model is timed by two readings, and about one of
// them falls outside the time that it measures.
double ClockReading() {
  constexpr int kReadings = 100'000;
  return Best([] {
    return Timed([] {
             for (int i = 0; i < kReadings; ++i) Used(Clock::now().time_since_epoch().count());
           }) /
           kReadings;
  });
}

const double kClockReading = ClockReading();

// The stretches of a run that were the model's, and their number.
struct Apart {
  Clock::duration time{};
  UINT64 count = 0;
};

// The time of a run on the simulated machine, or of a plain loop, split into its own and that of the
// simulated firmware's answers, which is the model's own cost and says nothing of the tool.
struct Split {
  double tool;
  double model;
};

Split SplitOff(const Apart& apart, double whole) {
  const double model = Milliseconds(apart.time) + static_cast<double>(apart.count) * kClockReading;
  return {whole - model, model};
}

Split SplitOff(const Rig& rig, double whole) { return SplitOff({rig.answering, rig.answers}, whole); }

// For the tool and its reference, the round whose own part was fastest. The two take turns, so that a
// machine that others load meets both alike.
std::pair<Split, Split> Fastest(const std::function<Split()>& own, const std::function<Split()>& reference) {
  std::pair<Split, Split> best{own(), reference()};
  for (int rounds = kRounds; --rounds > 0;) {
    const Split next_own = own();
    const Split next_reference = reference();
    if (next_own.tool < best.first.tool) best.first = next_own;
    if (next_reference.tool < best.second.tool) best.second = next_reference;
  }
  return best;
}

// Nothing is reserved, so every block changes. Under Secure Boot the start-up wants the NV storage in the
// map; the settings open it, as the plain loop writes that block too.
sim::Config OpenFlash(UINT32 size) {
  sim::Config config;
  config.flash_size = size;
  config.blocks = {{kBlock, static_cast<UINT16>(size / kBlock)}};
  config.internal_map = {{6, 0, kBlock}};
  return config;
}

const std::string kOpenNvStorage = "[SecurityFlashFactoryUpdate]\nUpdateNvStorage=1\n";

void RequireUpdated(const Rig& rig, bool success) {
  if (!success || rig.flash != rig.image) ReportProblem("the update failed");
}

// From the launcher's start: the packing before it is not the tool's.
Split LauncherRun(Rig& rig, const sim::Payload& payload) {
  rig.flash = rig.old;
  Clock::time_point start;
  const EFI_STATUS status = rig.RunLauncher(payload, [&](ByteSpan) {
    rig.answering = {};
    rig.answers = 0;
    start = Clock::now();
  });
  const Split split = SplitOff(rig, MillisecondsSince(start));
  RequireUpdated(rig, status == EFI_SUCCESS);
  return split;
}

void* Duplicate(const void* from, UINTN size) { return Used(std::memcpy(std::malloc(size), from, size)); }

void* Zeroed(UINTN size) { return Used(std::memset(Used(std::malloc(size)), 0, size)); }

// The model's side of a read or a write, which is not the reference's work: timed apart, as the model's
// answers are.
void ByModel(Apart& apart, void* to, const void* from) {
  const auto start = Clock::now();
  Used(std::memcpy(to, from, kBlock));
  apart.time += Clock::now() - start;
  ++apart.count;
}

// A block read as the tool reads one: into a new zeroed buffer, which the model fills.
bool ReadsAs(Apart& apart, const UINT8* flash, const UINT8* wanted) {
  void* block = Zeroed(kBlock);
  ByModel(apart, block, flash);
  const bool equal = std::memcmp(block, wanted, kBlock) == 0;
  std::free(block);
  return equal;
}

// The image kept, as the driver keeps its copy, and laid out in `buffer`.
void* PlainLayOut(const void* image, UINTN size, UINT8* buffer) {
  void* kept = Duplicate(image, size);
  std::memcpy(buffer, kept, size);
  return kept;
}

// The write reduced to its bytes: the pages for 1Bh copied below 4 GiB, as the pool lies above, and each
// block read, compared, copied below 4 GiB, written, read and compared.
Apart PlainWrite(const UINT8* buffer, Bytes& flash) {
  Apart apart;
  for (UINTN at = 0; at < flash.size(); at += kBlock) std::free(Duplicate(buffer + at, kBlock));
  for (UINTN at = 0; at < flash.size(); at += kBlock) {
    while (!ReadsAs(apart, &flash[at], buffer + at)) {
      void* low = Duplicate(buffer + at, kBlock);
      ByModel(apart, &flash[at], low);
      std::free(low);
    }
  }
  return apart;
}

// The EC image handed out, kept in its buffer, and sent in zeroed pieces of 64 KiB below 4 GiB.
void PlainEc(const Bytes& image, UINT8* buffer) {
  constexpr UINTN kPiece = 64 * kKiB;
  void* handed_out = Duplicate(image.data(), image.size());
  std::memcpy(buffer, handed_out, image.size());
  for (UINTN at = 0; at < image.size(); at += kPiece) {
    std::free(Used(std::memcpy(Zeroed(kPiece), buffer + at, kPiece)));
  }
  std::free(handed_out);
}

// The launcher's run reduced to its bytes: the driver copied and loaded, the two buffers, the image handed
// out, kept and laid out, the write, and the EC image.
Apart PlainLoop(const Bytes& driver, Bytes& loaded, const sim::Payload& payload, Bytes& flash) {
  const Bytes& image = payload.bios;
  void* driver_copy = Duplicate(driver.data(), driver.size());
  Used(std::memcpy(loaded.data(), driver_copy, driver.size()));
  std::free(driver_copy);
  auto* buffer = static_cast<UINT8*>(Zeroed(16 * kMiB));
  auto* ec = static_cast<UINT8*>(Zeroed(2 * kMiB));
  void* handed_out = Duplicate(image.data(), image.size());
  void* kept = PlainLayOut(handed_out, image.size(), buffer);
  const Apart apart = PlainWrite(buffer, flash);
  PlainEc(payload.ec, ec);
  for (void* block : {static_cast<void*>(buffer), static_cast<void*>(ec), handed_out, kept}) std::free(block);
  return apart;
}

// The secure road's whole-image passes: the version table sought in the image and again once it is laid
// out, between the copies and the write.
Apart PlainRoad(const Bytes& image, UINT8* buffer, Bytes& flash) {
  const auto seek = [](const void* bytes, UINTN size) { Used(memmem(bytes, size, "$KOLV", 5)); };
  seek(image.data(), image.size());
  void* kept = PlainLayOut(image.data(), image.size(), buffer);
  seek(buffer, image.size());
  const Apart apart = PlainWrite(buffer, flash);
  std::free(kept);
  return apart;
}

double Flashrom(const Bytes& image) {
  const auto directory = FreshDirectory("bench");
  StoreFile(directory / "image", image);
  const char* command =
      "/usr/sbin/flashrom -p dummy:emulate=VARIABLE_SIZE,size=8388608 -w image --noverify >log 2>&1";
  return Best(
      [&] {
        return Timed([&] { RunIn(directory, command) == 0 ? void() : ReportProblem("flashrom failed"); });
      },
      3);
}

int mMissed = 0;

void Row(const std::string& work, double own, double reference, const char* unit, double limit) {
  const double ratio = own / reference;
  if (ratio > limit) ++mMissed;
  std::printf("%-46s %8.2f %9.2f %-7s %6.3f %6.2f  %s\n", work.c_str(), own, reference, unit, ratio, limit,
              ratio <= limit ? "met" : "MISSED");
}

// Not the tool's time, and so under no limit: the model's share of the whole run.
void ModelRow(const std::string& work, const Split& split) {
  std::printf("%-46s %8.2f %9.2f %-7s %6.3f %6s  %s\n", work.c_str(), split.model, split.tool + split.model,
              "ms", split.model / (split.tool + split.model), "-", "apart");
}

void BenchLauncher() {
  Rig rig(OpenFlash(8 * kMiB));
  rig.keeps_calls = false;
  // The first of two sections with one name counts.
  const sim::Payload payload{rig.image,
                             kOpenNvStorage + ToText(LoadFile(ProjectFile("payload/platform.ini"))),
                             Noise(128 * kKiB, 3)};
  const Bytes driver = Noise(sizeof(DRIVER_CONTAINERS), 4);
  Bytes loaded = driver;
  const auto [own, plain] =
      Fastest([&] { return LauncherRun(rig, payload); },
              [&] {
                rig.flash = rig.old;
                Apart apart;
                const double whole = Timed([&] { apart = PlainLoop(driver, loaded, payload, rig.flash); });
                return SplitOff(apart, whole);
              });
  Row("launcher, 8 MiB, against a plain libc loop", own.tool, plain.tool, "ms", 2);
  Row("launcher, 8 MiB, against flashrom", own.tool, Flashrom(rig.image), "ms", 0.1);
  ModelRow("launcher, 8 MiB, its firmware model's share", own);
  Row("launcher, 8 MiB, peak pool and pages", static_cast<double>(rig.memory.peak) / kMiB, 36, "MiB", 1);
}

// The shortest signature that the tool searches for, and the longest, which suits libc best.
void BenchSearch(const std::string& name, const Bytes& haystack) {
  for (const Bytes& pattern : {ToBytes("pTA$"), SecureImageMarker()}) {
    const auto own = [&] { FindSignature(haystack, pattern) ? ReportProblem("found by chance") : void(); };
    const auto libc = [&] { Used(memmem(haystack.data(), haystack.size(), pattern.data(), pattern.size())); };
    Row("FindSignature, " + name + ", " + std::to_string(pattern.size()) + " bytes, against memmem",
        Best([&] { return Timed(own); }), Best([&] { return Timed(libc); }), "ms", 2);
  }
}

// Each size beside a plain loop of the same work at that size, so that what the caches do at that size
// shows on both sides. The reference is the plain loop's time scaled by the tool's best ratio to it.
void BenchScaling() {
  std::map<UINT32, std::pair<double, double>> per_mib;
  for (const UINT32 mib : {2, 4, 8, 16}) {
    Rig rig(OpenFlash(mib * kMiB));
    rig.keeps_calls = false;
    const auto secure = [&rig] {
      rig.flash = rig.old;
      rig.Start(kOpenNvStorage);
      rig.answering = {};
      rig.answers = 0;
      bool success = false;
      const double whole = Timed([&] { success = rig.Secure(rig.image); });
      RequireUpdated(rig, success);
      return SplitOff(rig, whole);
    };
    Bytes buffer(16 * kMiB);
    // After the same start-up, which leaves the caches as the tool meets them.
    const auto plain = [&rig, &buffer] {
      rig.flash = rig.old;
      rig.Start(kOpenNvStorage);
      Apart apart;
      const double whole = Timed([&] { apart = PlainRoad(rig.image, buffer.data(), rig.flash); });
      return SplitOff(apart, whole);
    };
    const auto [own, reference] = Fastest(secure, plain);
    per_mib[mib] = {own.tool / mib, reference.tool / mib};
  }
  const auto ratio = [](const auto& entry) { return entry.second.first / entry.second.second; };
  const double best = ratio(*std::ranges::min_element(per_mib, {}, ratio));
  for (const auto& [mib, times] : per_mib) {
    Row("RunSecureUpdate, " + std::to_string(mib) + " MiB, against libc's scaling", times.first,
        times.second * best, "ms/MiB", 1.25);
  }
}

}  // namespace

int main() {
  // The simulated pool stays mapped, so the reference must not pay for page faults either.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  std::printf("%-46s %8s %9s %-7s %6s %6s\n", "work", "measured", "reference", "", "ratio", "limit");
  BenchLauncher();
  // Unlike the tests' noise, this has its share of '$'.
  Bytes noise = Noise(16 * kMiB, 5);
  for (UINTN i = 0; i < noise.size(); ++i) noise[i] ^= i;
  BenchSearch("noise", noise);
  BenchSearch("0xFF", Bytes(16 * kMiB, 0xFF));
  BenchScaling();
  if (mMissed == 0) return EXIT_SUCCESS;
  std::fprintf(stderr, "bench: %d of the rows missed their limits\n", mMissed);
  return EXIT_FAILURE;
}
