// The firmware's filter table: one bit for each option and setting that it allows. Without a table
// everything is allowed.
#pragma once

#include "platform/bytes.h"

struct Feature {
  UINT8 Byte;
  UINT8 Bit;
};

// The filter bytes, without the table's header. The table is kept outside the pool, so that lack of
// memory cannot switch the filter off.
void SetFilterTable(std::optional<ByteView> bits);
std::optional<ByteView> GetFilterTable();

// A feature beyond the table's end is forbidden.
bool IsFeatureAllowed(Feature feature);

// Forces forbidden settings back. Runs before the merge.
void ChkFilterTblIni();

// Clears forbidden force-flash and region switches. Runs after the merge, which would set them again.
void ChkFilterTblSwitches();

// Whether the filter has taken away a region that the settings ask for: this region's switch, or any.
bool DidFilterClearRegion(const UINT8& selection);
bool DidFilterClearRegionSelection();
