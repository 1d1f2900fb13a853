// Which options there are, and which of them the firmware and the package let a front end pass.
#pragma once

#include "driver/settings/filter.h"

// Checks blank-separated options against the firmware's filter table, and reports the first bad one.
bool ChkFilterTbl_Argv(const CHAR16* command_line);

// The vector is not copied; its element 0 is the program's name.
void SetCmdLineArgument(UINTN argc, const CHAR16* const* argv);

// Checks the stored arguments against a blank-separated list, and reports the first that is not on it.
bool GetArguFilterStatus_Pkg(const CHAR8* allowed);

struct USAGE_ENTRY {
  std::optional<Feature> feature;  // None: shown only when no filter is in force.
  const CHAR8* Text;
  UINT32 Lines = 1;
};

std::span<const USAGE_ENTRY> GetUsageTable();
