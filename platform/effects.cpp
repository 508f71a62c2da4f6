// The order of a handler's effects, what follows the end command's answer, and its words.
#include "platform/effects.h"

#include <algorithm>
#include <vector>

#include "platform/runtime.h"

namespace platform {
namespace {

constexpr char kStandIn[] = "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER

// A character no box may apply or hide: C1 controls, invisible format characters (bidirectional
// embeddings, overrides, isolates and marks among them), the object replacement character and
// noncharacters (Qt's documents take U+FDD0 and U+FDD1 as frame breaks).
bool Hidden(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kHidden[] = {
      {0x80, 0x9F},       {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},
      {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},
      {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},
      {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFC},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
  };
  if ((c & 0xFFFE) == 0xFFFE) return true;  // U+FFFE, U+FFFF and their like in every plane
  for (const Range& r : kHidden) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

// The length of the well-formed UTF-8 character at `at` (0 if there is none there), and its value.
std::size_t Decode(std::string_view s, std::size_t at, char32_t& c) {
  const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80;   // the second byte's range, which rules out overlong forms and
  unsigned char high = 0xBF;  // surrogates
  if (lead < 0x80) {
    c = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  return length;
}

// `line` as a box shows it as it is: well-formed UTF-8, tabs as spaces, and a stand-in for every
// control, hidden character and byte that is not UTF-8.
std::string Visible(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t at = 0; at < line.size();) {
    char32_t c = 0;
    const std::size_t length = Decode(line, at, c);
    if (length == 0) {
      out += kStandIn;
      ++at;
      continue;
    }
    if (c == '\t') {
      out += ' ';
    } else if (c < 0x20 || c == 0x7F || Hidden(c)) {
      out += kStandIn;
    } else {
      out.append(line.substr(at, length));
    }
    at += length;
  }
  return out;
}

// `line` with its trailing blanks trimmed, shown as it is (Visible) and cut to at most `bytes`,
// never inside a character, marked where it was cut; `before` and `after` mark a line that goes
// on where nothing of it was kept.
std::string CutLine(std::string_view line, std::size_t bytes, bool before = false,
                    bool after = false) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  std::string shown = Visible(line);
  if (shown.size() > bytes) {
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80) --end;
    shown.resize(end);
    after = true;
  }
  return (before ? "..." : "") + shown + (after ? "..." : "");
}

// Calls each(line) for every line of `text`, broken as LineBreaks breaks it (a text that ends with
// a line break ends with an empty line).
template <class Each>
void ForEachLine(std::string_view text, Each each) {
  LineBreaks breaks;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool joined = false;
    const std::size_t length = breaks.Next(static_cast<unsigned char>(text[i]), joined);
    if (joined) start = i + 1;
    if (length == 0) continue;
    each(text.substr(start, i + 1 - length - start));
    start = i + 1;
  }
  each(text.substr(start));
}

// How many line breaks `text` holds.
std::size_t BreaksIn(std::string_view text) {
  std::size_t lines = 0;
  ForEachLine(text, [&lines](std::string_view) { ++lines; });
  return lines - 1;
}

// `text` without its trailing blanks and line breaks.
std::string_view TrimEnd(std::string_view text) {
  for (;;) {
    if (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                          text.back() == '\r' || text.back() == '\v' || text.back() == '\f')) {
      text.remove_suffix(1);
    } else if (text.ends_with("\xC2\x85")) {
      text.remove_suffix(2);
    } else if (text.ends_with("\xE2\x80\xA8") || text.ends_with("\xE2\x80\xA9")) {
      text.remove_suffix(3);
    } else {
      return text;
    }
  }
}

void AddReason(std::string& reasons, std::string_view why) {
  if (!reasons.empty()) reasons += '\n';
  reasons += why;
}

// One run of the end command in that form: true once the session ends; otherwise why not is added
// to the reasons, and `kind` says what the command answered.
bool Attempt(EndSteps& steps, PowerOff form, EndAnswer::Kind& kind, std::string& reasons) {
  const EndAnswer answer = AnswerOf(steps.RunEndCommand(form, kEndCommandBoundMs));
  kind = answer.kind;
  if (answer.kind != EndAnswer::Kind::Began) {
    AddReason(reasons, answer.why);
    return false;
  }
  // A cancelled end is worth forcing at once (forcing can only take the machine down more surely);
  // once forced, nothing said counts: the bound decides.
  const SessionEnd session = steps.AwaitSessionEnd(kSessionBoundMs, form == PowerOff::Asked);
  if (session == SessionEnd::Ended) return true;
  AddReason(reasons, SessionReason(session));
  return false;
}

// The end command, then its forced form where the first did not take the machine down. True once
// the session ends; otherwise the operator has been told why.
bool TakeTheMachineDown(EndHost& host, EndSteps& steps) {
  std::string reasons;
  EndAnswer::Kind kind = EndAnswer::Kind::Began;
  if (Attempt(steps, PowerOff::Asked, kind, reasons)) return true;
  // A refusal stands: forcing would not change a missing right. A locked machine, or a session
  // whose end another program held back, is what the forced form is for; it is tried once.
  if (kind != EndAnswer::Kind::Failed && steps.HasForcedForm() &&
      Attempt(steps, PowerOff::Forced, kind, reasons)) {
    return true;
  }
  host.Show(true);
  steps.ShowReport(EndFailureMessage(reasons));
  return false;
}

std::string SecondsText(int ms) {
  return std::to_string(ms / 1000) + " s";
}

}  // namespace

std::string EndFailureMessage(std::string_view reasons) {
  std::string text = "The computer was not shut down at the end of the period.\n\n";
  text += reasons;
  return text;
}

std::size_t LineBreaks::Next(unsigned char byte, bool& joined) {
  joined = false;
  const Seen before = seen_;
  seen_ = Seen::Plain;
  switch (before) {
    case Seen::Cr:
      if (byte == '\n') {
        joined = true;
        return 0;
      }
      break;
    case Seen::C2:
      if (byte == 0x85) return 2;
      break;
    case Seen::E2:
      if (byte == 0x80) {
        seen_ = Seen::E280;
        return 0;
      }
      break;
    case Seen::E280:
      if (byte == 0xA8 || byte == 0xA9) return 3;
      break;
    case Seen::Plain:
      break;
  }
  switch (byte) {
    case '\n':
    case '\v':
    case '\f':
      return 1;
    case '\r':
      seen_ = Seen::Cr;
      return 1;
    case 0xC2:
      seen_ = Seen::C2;
      return 0;
    case 0xE2:
      seen_ = Seen::E2;
      return 0;
    default:
      return 0;
  }
}

void KeptOutput::Add(std::string_view bytes) {
  bool joined = false;
  for (const char c : bytes) {
    if (finder_.Next(static_cast<unsigned char>(c), joined) != 0) ++breaks_;
  }
  const std::size_t toHead = std::min(bytes.size(), kKeptOutputBytes - head_.size());
  head_.append(bytes.substr(0, toHead));
  bytes.remove_prefix(toHead);
  if (bytes.size() >= kKeptOutputBytes) {  // all that the tail held goes, and more
    leftOut_ += tail_.size() + bytes.size() - kKeptOutputBytes;
    tail_.assign(bytes.substr(bytes.size() - kKeptOutputBytes));
    tailStart_ = 0;
    return;
  }
  const std::size_t toFill = std::min(bytes.size(), kKeptOutputBytes - tail_.size());
  tail_.append(bytes.substr(0, toFill));
  bytes.remove_prefix(toFill);
  while (!bytes.empty()) {  // the oldest bytes of the full ring give way
    const std::size_t n = std::min(bytes.size(), kKeptOutputBytes - tailStart_);
    tail_.replace(tailStart_, n, bytes.substr(0, n));
    leftOut_ += n;
    tailStart_ = (tailStart_ + n) % kKeptOutputBytes;
    bytes.remove_prefix(n);
  }
}

void KeptOutput::Into(CommandRun& run) const {
  run.said = head_;
  run.said.append(tail_, tailStart_);
  run.said.append(tail_, 0, tailStart_);
  run.saidLeftOut = leftOut_;
  run.saidBreaks = breaks_;
}

std::string QuotedOutput(std::string_view said, std::size_t leftOut, std::size_t breaks) {
  const bool cut = leftOut > 0 && said.size() > kKeptOutputBytes;
  const std::string_view whole = TrimEnd(said);
  // A line as quoted: `before` and `after` where it goes on in what was left out.
  struct Line {
    std::string_view text;
    bool before = false;
    bool after = false;
  };
  const std::size_t keepHead = kQuotedLines / 2;
  const std::size_t keepTail = kQuotedLines - keepHead;
  std::vector<Line> head;
  std::vector<Line> tail;  // a ring of the last ones
  std::size_t ringed = 0;  // lines put in the ring
  auto ring = [&](Line line) {
    if (tail.size() < keepTail) {
      tail.push_back(line);
    } else {
      tail[ringed % keepTail] = line;
    }
    ++ringed;
  };
  std::size_t lines = 0;
  if (!cut) {
    // The first and the last few lines, as views; the middle is only counted.
    ForEachLine(whole, [&](std::string_view text) {
      if (head.size() < keepHead) {
        head.push_back({text});
      } else {
        ring({text});
      }
      ++lines;
    });
  } else {
    // The first lines of the part kept before the gap, its last one going on into it; the last
    // lines of the part after it, its first one come from it.
    const std::string_view before = whole.substr(0, std::min(kKeptOutputBytes, whole.size()));
    const std::string_view after = whole.substr(before.size());
    std::size_t pieces = 0;
    ForEachLine(before, [&](std::string_view text) {
      if (head.size() < keepHead) head.push_back({text});
      ++pieces;
    });
    if (pieces <= keepHead) {
      if (head.back().text.empty()) {
        head.pop_back();
      } else {
        head.back().after = true;
      }
    }
    bool first = true;
    ForEachLine(after, [&](std::string_view text) {
      if (!(first && text.empty())) ring({text, first});
      first = false;
    });
    lines = breaks - std::min(breaks, BreaksIn(said.substr(whole.size()))) + 1;
  }
  std::string out;
  auto add = [&out](const Line& line) {
    if (!out.empty()) out += '\n';
    out += CutLine(line.text, kQuotedLineBytes, line.before, line.after);
  };
  for (const Line& line : head) add(line);
  const std::size_t shown = head.size() + tail.size();
  if (cut && lines <= shown) {
    add({"[... " + std::to_string(leftOut) + " bytes left out ...]"});
  } else if (cut || lines > kQuotedLines) {
    add({"[... " + std::to_string(lines - shown) + " lines left out ...]"});
  }
  const std::size_t oldest = ringed > keepTail ? ringed % keepTail : 0;
  for (std::size_t i = 0; i < tail.size(); ++i) add(tail[(oldest + i) % tail.size()]);
  return out;
}

EndAnswer AnswerOf(const CommandRun& run) {
  if (!run.started) throw RuntimeError(kErrFileNotFound);
  const std::string quoted = "\"" + run.command + "\"";
  if (!run.finished) {
    return {EndAnswer::Kind::Failed,
            quoted + " did not finish within " + SecondsText(kEndCommandBoundMs) + "."};
  }
  if (!run.signalled && run.meaning == EndAnswer::Kind::Began) return {};
  std::string why = run.signalled ? quoted + " was ended by a signal"
                                  : quoted + " ended with status " + std::to_string(run.status);
  const std::string said = QuotedOutput(run.said, run.saidLeftOut, run.saidBreaks);
  if (!said.empty()) why += ": " + said;
  return {run.signalled ? EndAnswer::Kind::Failed : run.meaning, why};
}

std::string SessionReason(SessionEnd session) {
  switch (session) {
    case SessionEnd::Ended:
      return "";
    case SessionEnd::Cancelled:
      return "The end of the session was cancelled: a program held it back.";
    case SessionEnd::Unended:
      break;
  }
  return "The session did not end within " + SecondsText(kSessionBoundMs) +
         " of the shutdown's start.";
}

std::optional<int> CarryOut(const Effects& effects, EndHost& host, EndSteps& steps) {
  if (!effects.any()) return std::nullopt;
  if (effects.end) host.StopHandlers();
  host.Show(false);
  if (effects.powerOff && !TakeTheMachineDown(host, steps)) return kExitFailed;
  if (effects.end) return 0;
  return std::nullopt;
}

}  // namespace platform
