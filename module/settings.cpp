/*
 * Loads the module's settings from the registry under kSettingsKey into moduleState, and writes
 * the server name and account id back. readSettings fills the server name (storing the default
 * when it is empty), then the account id, then the account key. readOwnerSettings reads five owner
 * values into the answer and log policies and three report thresholds. A value that is missing,
 * too long or not understood falls back to a default.
 */
#include "module/settings.h"

#include <cmath>
#include <cstring>

#include "lorvane.h"
#include "module/module_state.h"
#include "module/number_entry.h"
#include "module/text.h"
#include "threeg/account_key.h"

const char kDefaultServerHostName[] = "lorvane-tracker";

namespace {
// The value names as the published header gives them to hosts.
const char16_t kServerNameValue[] = u"" LORVANE_VALUE_SERVER_NAME;
const char16_t kAccountIdValue[] = u"" LORVANE_VALUE_ACCOUNT_ID;
constexpr uint32_t kServerNameBytes = kServerNameChars * 2;
constexpr uint32_t kAccountIdBytes = kAccountIdChars * 2;

const char16_t kAnswerValue[] = u"" LORVANE_VALUE_ANSWER;
const char16_t kLogValue[] = u"" LORVANE_VALUE_LOG;
const char16_t kReportMetresValue[] = u"" LORVANE_VALUE_REPORT_METRES;
const char16_t kReportTurnValue[] = u"" LORVANE_VALUE_REPORT_TURN;
const char16_t kReportMaxSecondsValue[] = u"" LORVANE_VALUE_REPORT_MAX_SECONDS;

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// `text`, blanks around it ignored, is `word` (lower case) in any ASCII case.
bool isWord(const char16_t* text, const char* word) {
    // The loop stops at the first mismatch, so a text shorter than `word` fails when its
    // terminator meets a letter and is never read past. "  LISTED\t" matches "listed", while
    // "alls" fails on the 's' after the word.
    while (isBlank(*text))
        ++text;
    for (; *word != 0; ++word, ++text) {
        if (lowerAscii(*text) != char16_t(*word))
            return false;
    }
    while (isBlank(*text))
        ++text;
    return *text == 0;
}

// One owner's value, always terminated: empty when missing. The driver may leave anything in the
// buffer when the value is longer than it, so a text that reaches the buffer's end is taken as
// not understood (empty).
struct OwnerValue {
    char16_t text[kOwnerValueChars + 1];
};

OwnerValue readOwnerValue(const char16_t* name) {
    OwnerValue v;
    std::memset(v.text, 0, sizeof v.text);
    // At most kOwnerValueChars characters go into a buffer one longer, so the zeroed last
    // character always ends the text.
    platformRegGetAppVal(kSettingsKey, name, kRegTypeText, v.text, kOwnerValueChars * 2);
    // A value that fills every readable character may have been cut off, so it counts as missing.
    if (fieldLength(v.text, kOwnerValueChars) == kOwnerValueChars)
        v.text[0] = 0;
    return v;
}

} // namespace

void readSettings() {
    ModuleState& m = moduleState;

    // Zeroed first because a missing value leaves the buffer as it was, and it then reads as
    // empty.
    std::memset(m.serverName, 0, sizeof m.serverName);
    platformRegGetAppVal(kSettingsKey, kServerNameValue, kRegTypeText, m.serverName,
                         kServerNameBytes);
    // An empty name gets the default, which is written back so the registry holds it from then on.
    if (m.serverName[0] == 0) {
        copyToWide(kDefaultServerHostName, m.serverName);
        writeServerNameSetting();
    }

    std::memset(m.accountId, 0, sizeof m.accountId);
    platformRegGetAppVal(kSettingsKey, kAccountIdValue, kRegTypeText, m.accountId,
                         kAccountIdBytes);
    readAccountKeySetting();
}

bool parseAnswerPolicy(const char16_t* text, AnswerPolicy* policy) {
    // On false *policy is left alone; readOwnerSettings relies on that to keep its preset default.
    if (isWord(text, "all"))
        *policy = AnswerPolicy::All;
    else if (isWord(text, "listed"))
        *policy = AnswerPolicy::Listed;
    else if (isWord(text, "none"))
        *policy = AnswerPolicy::None;
    else
        return false;
    return true;
}

bool parseLogPolicy(const char16_t* text, LogPolicy* policy) {
    if (isWord(text, "all"))
        *policy = LogPolicy::All;
    else if (isWord(text, "listed"))
        *policy = LogPolicy::Listed;
    else
        return false;
    return true;
}

double parseReportThreshold(const char16_t* text) {
    char narrow[kOwnerValueChars + 1];
    copyFieldToNarrow(text, kOwnerValueChars, narrow);
    double value = parseDecimal(narrow);
    // NaN, infinity, zero and negative numbers all become 0.0, so "-5" gives 0.0 and "12.5" gives
    // 12.5.
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

void readOwnerSettings() {
    ModuleState& m = moduleState;
    // Starts as All, which stays when the value is missing, too long or not one of the words.
    AnswerPolicy answer = AnswerPolicy::All;
    parseAnswerPolicy(readOwnerValue(kAnswerValue).text, &answer);
    m.answerPolicy = answer;
    LogPolicy log = LogPolicy::All;
    parseLogPolicy(readOwnerValue(kLogValue).text, &log);
    m.logPolicy = log;
    m.reportRules.metres = parseReportThreshold(readOwnerValue(kReportMetresValue).text);
    m.reportRules.turnDegrees = parseReportThreshold(readOwnerValue(kReportTurnValue).text);
    m.reportRules.maxSeconds = parseReportThreshold(readOwnerValue(kReportMaxSecondsValue).text);
}

void writeServerNameSetting() {
    // Writes the whole fixed buffer, including the zeros after the name, not just the text's
    // length.
    platformRegSetAppVal(kSettingsKey, kServerNameValue, kRegTypeText, moduleState.serverName,
                         kServerNameBytes);
}

void writeAccountIdSetting() {
    platformRegSetAppVal(kSettingsKey, kAccountIdValue, kRegTypeText, moduleState.accountId,
                         kAccountIdBytes);
}
