/*
 * Turns an account's stored reports into GPX 1.1 or GeoJSON text, and converts between UTC
 * milliseconds and ISO 8601 text. Both exporters first pass the reports through onEarthOnly, which
 * keeps pointers to the reports whose latitude and longitude are in range and counts the rest into
 * *skipped; those pointers stay valid only while the caller's vector lives. utcText formats each
 * point's receivedMs. The account's wire bytes become UTF-8 through idText before they are escaped
 * for XML or JSON.
 */
#include "server/export.h"

#include <cstdio>
#include <ctime>

#include "server/account_id.h"
#include "tools/waytool_text.h"

namespace {

// Positions are integers in millionths of a degree, so 90000000 is 90 degrees; onEarth treats both
// ends of each range as inside.
constexpr int32_t kMaxLatitude = 90000000;    // degrees x 10^6
constexpr int32_t kMaxLongitude = 180000000;

bool onEarth(const ReportBody& b) {
    return b.latitude >= -kMaxLatitude && b.latitude <= kMaxLatitude &&
           b.longitude >= -kMaxLongitude && b.longitude <= kMaxLongitude;
}

std::vector<const StoredReport*> onEarthOnly(const std::vector<StoredReport>& reports,
                                            size_t* skipped) {
    std::vector<const StoredReport*> kept;
    *skipped = 0;
    for (const StoredReport& r : reports) {
        if (onEarth(r.body))
            kept.push_back(&r);
        else
            ++*skipped;
    }
    return kept;
}

std::string degrees(int32_t value) { return fixedDegrees(value, kMessageDigits); }

} // namespace

std::string utcText(int64_t ms) {
    // Integer division truncates toward zero, so negative times are floored by hand: ms = -1 gives
    // seconds = -1 and a fraction of -1 - (-1000) = 999, printed as 1969-12-31T23:59:59.999Z.
    int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    time_t t = static_cast<time_t>(seconds);
    tm utc{};
    gmtime_r(&t, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms - seconds * 1000));
    return text;
}

bool parseUtc(const std::string& text, int64_t* ms) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    const char* s = text.c_str();
    // used must be exactly 10, so the date has the shape yyyy-mm-dd; a shorter field such as
    // 2026-1-5 stops sscanf at fewer characters and the text is refused.
    if (std::sscanf(s, "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3 || used != 10)
        return false;
    s += used;
    int fraction = 0;
    if (*s == 'T') {
        if (std::sscanf(s, "T%2d:%2d:%2d%n", &hour, &minute, &second, &used) != 3 || used != 9)
            return false;
        s += used;
        if (*s == '.') {
            int digits = 0;
            // At most three digits are read: ".5" gives 5, and the padding loop below turns it
            // into 500 ms. A fourth digit is left unread, and the end check then refuses the text.
            for (++s; *s >= '0' && *s <= '9' && digits < 3; ++s, ++digits)
                fraction = fraction * 10 + (*s - '0');
            if (digits == 0)
                return false;
            for (; digits < 3; ++digits)
                fraction *= 10;
        }
        if (*s == 'Z')
            ++s;
    }
    // A date alone leaves hour, minute and second at zero, which is midnight UTC. The day is only
    // checked against 31 here; the real month length is checked after timegm.
    if (*s != 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 60)
        return false;
    tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    time_t t = timegm(&utc);
    // timegm carries an impossible day (February 30) into the next month: refuse it instead.
    if (utc.tm_mday != day || utc.tm_mon != month - 1)
        return false;
    *ms = int64_t(t) * 1000 + fraction;
    return true;
}

std::string historyGpx(const std::string& account, const std::vector<StoredReport>& reports,
                       size_t* skipped) {
    // The id may hold '<' or '&', since any byte up to U+00FF can occur, so its UTF-8 text is
    // escaped before it goes into the document.
    std::string name = xmlEscaped(idText(account));
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"lorvane-server\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                      "  <trk>\n    <name>" + name + "</name>\n    <trkseg>\n";
    for (const StoredReport* r : onEarthOnly(reports, skipped))
        out += "      <trkpt lat=\"" + degrees(r->body.latitude) + "\" lon=\"" +
               degrees(r->body.longitude) + "\"><time>" + utcText(r->receivedMs) +
               "</time></trkpt>\n";
    out += "    </trkseg>\n  </trk>\n</gpx>\n";
    return out;
}

std::string historyGeoJson(const std::string& account, const std::vector<StoredReport>& reports,
                           size_t* skipped) {
    std::vector<const StoredReport*> kept = onEarthOnly(reports, skipped);
    std::string coordinates, times;
    for (size_t i = 0; i < kept.size(); ++i) {
        const char* comma = i == 0 ? "" : ", ";
        // GeoJSON writes a position as longitude then latitude; each entry of times has the same
        // index as its position in coordinates.
        coordinates += comma + ("[" + degrees(kept[i]->body.longitude) + ", " +
                                degrees(kept[i]->body.latitude) + "]");
        times += comma + jsonString(utcText(kept[i]->receivedMs));
    }
    // A LineString needs two positions: one report is a Point, none no geometry at all.
    std::string geometry = kept.size() >= 2   ? "{\"type\": \"LineString\", \"coordinates\": [" +
                                                    coordinates + "]}"
                           : kept.size() == 1 ? "{\"type\": \"Point\", \"coordinates\": " +
                                                    coordinates + "}"
                                              : "null";
    return "{\"type\": \"FeatureCollection\", \"features\": [\n"
           "{\"type\": \"Feature\", \"geometry\": " + geometry +
           ", \"properties\": {\"account\": " + jsonString(idText(account)) +
           ", \"times\": [" + times + "]}}\n]}\n";
}
