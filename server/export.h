// An account's history as a document for other programs: GPX 1.1 (a track of one segment) or
// GeoJSON (a LineString with the times of its points), and the UTC times both carry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/wire.h"

// "2026-12-13T07:00:05.123Z".
std::string utcText(int64_t ms);

// "2026-12-13", "2026-12-13T07:00:05", with an optional fraction of up to three digits and an
// optional 'Z' (UTC either way), as milliseconds; false for anything else.
bool parseUtc(const std::string& text, int64_t* ms);

// The documents of `account` (its wire bytes) with its reports, oldest first. A report whose
// position lies off the earth (latitude beyond +-90 degrees or longitude beyond +-180: the
// module's own check lets such positions through) has no place in either format and is left
// out; *skipped counts them.
std::string historyGpx(const std::string& account, const std::vector<StoredReport>& reports,
                       size_t* skipped);
std::string historyGeoJson(const std::string& account, const std::vector<StoredReport>& reports,
                           size_t* skipped);
