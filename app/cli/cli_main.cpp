// lolrank-cli: the rank query of the window's 查询 button, from a terminal,
// for one name or many, written as text, JSON Lines or CSV.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/cli/cli_batch.h"
#include "app/cli/cli_input_names.h"
#include "app/cli/cli_options.h"
#include "app/cli/cli_output.h"
#include "app/constants.h"
#include "app/rank_lookup.h"
#include "app/regions.h"
#include "platform/console.h"
#include "platform/http_transport.h"
#include "platform/startup.h"
#include "text/charset.h"
#include "text/url_encode.h"

#ifndef LOLRANK_VERSION
#define LOLRANK_VERSION "0"
#endif

namespace {

constexpr int kUsageError = 2;
constexpr int kOtherError = 1;
// What a shell reports for a program that SIGINT ended (128 + 2), on both
// systems: a script tells an interrupted run from a finished one.
constexpr int kInterrupted = 130;

// Writes a GBK text.
Written Write(ConsoleStream stream, const Text& gbk) { return WriteStream(stream, AnsiToUtf8(gbk)); }

// The exit status of a program whose whole work is one write: a reader that
// has gone away has read what it wanted.
int StatusOfWrite(Written written) { return written == Written::kFailed ? kOtherError : 0; }

int UsageError(const Text& error) {
  Write(ConsoleStream::kError, ConcatText(constants::kCliName, ": ", error, "\n", constants::kCliUsage));
  return kUsageError;
}

// Seconds as few digits as they need: 120, 0.5.
Text SecondsText(std::uint32_t milliseconds) {
  Text text = std::to_string(milliseconds / 1000);
  if (milliseconds % 1000 != 0) {
    Text fraction = std::to_string(1000 + milliseconds % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

Text Help() {
  Text body = constants::kCliHelpBody;
  for (const auto& [mark, value] : {std::pair<const char*, Text>{"%s", constants::kRankServiceHost},
                                    std::pair<const char*, Text>{"%t", SecondsText(kRankQueryDeadlineMilliseconds)}}) {
    const std::size_t at = body.find(mark);
    if (at != Text::npos) body.replace(at, 2, value);
  }
  return ConcatText(constants::kCliTitle, constants::kCliUsage, body);
}

int ListRegions(const CliCommand& command) {
  std::string list;
  switch (command.format) {
    case OutputFormat::kText:
      list = AnsiToUtf8(RegionList());
      break;
    case OutputFormat::kJson:
      for (int i = 0; i < kRegionCount; ++i) list += RegionJsonRecord(i);
      break;
    case OutputFormat::kCsv:
      list = ConcatText(command.excel ? kUtf8ByteOrderMark : "", RegionCsvHeader());
      for (int i = 0; i < kRegionCount; ++i) list += RegionCsvRecord(i, command.excel);
      break;
  }
  return StatusOfWrite(WriteStream(ConsoleStream::kOutput, list));
}

NameResult QueryName(const CliCommand& command, const std::string& name, const std::shared_ptr<WebCancel>& cancel) {
  NameResult result;
  result.name = name;
  result.region = command.region;
  const std::optional<Text> gbkName = ExactGbkFromUtf8(name);
  if (!gbkName) return result;
  result.sent = true;
  result.gbkName = *gbkName;
  RankQueryOptions options;
  options.deadlineMilliseconds = command.timeoutMilliseconds;
  options.proxy = command.proxy;
  options.cancel = cancel;
  result.lookup = LookUpRank(command.service, constants::kRegions[command.region], *gbkName, options);
  return result;
}

std::string Record(const CliCommand& command, const NameResult& result) {
  switch (command.format) {
    case OutputFormat::kJson:
      return JsonRecord(result);
    case OutputFormat::kCsv:
      return CsvRecord(result, command.excel);
    case OutputFormat::kText:
      break;
  }
  return TextRecord(result);
}

// Standard input, a name at a time, for the batch's reader thread, which
// may still wait for it when the program ends: it owns what it uses.
struct InputSource {
  InputNames splitter;
  std::deque<std::string> ready;
  bool ended = false;
  std::atomic<bool> failed{false};

  bool Next(std::string& name) {
    while (ready.empty() && !ended) {
      std::string text;
      const InputRead read = ReadStandardInput(text);
      const std::vector<std::string> names = read == InputRead::kText ? splitter.Add(text) : splitter.End();
      ready.insert(ready.end(), names.begin(), names.end());
      ended = read != InputRead::kText;
      if (read == InputRead::kFailed) failed = true;
    }
    if (ready.empty()) return false;
    name = std::move(ready.front());
    ready.pop_front();
    return true;
  }
};

int RunQueries(const CliCommand& command) {
  // Names on the command line need no more jobs than there are names; one
  // name runs on this thread alone.
  BatchSettings settings{command.jobs, command.failFast, !command.namesFromInput};
  if (settings.namesAtHand) settings.jobs = std::min<int>(settings.jobs, static_cast<int>(command.names.size()));
  auto batch =
      std::make_shared<Batch>(settings, [&command](const std::string& name, const std::shared_ptr<WebCancel>& cancel) {
        return QueryName(command, name, cancel);
      });
  CallOnInterrupt([batch] { batch->Interrupt(); });

  Batch::NextName next;
  std::shared_ptr<InputSource> input;
  if (command.namesFromInput) {
    input = std::make_shared<InputSource>();
    next = [input](std::string& name) { return input->Next(name); };
  } else {
    auto names = std::make_shared<std::deque<std::string>>(command.names.begin(), command.names.end());
    next = [names](std::string& name) {
      if (names->empty()) return false;
      name = std::move(names->front());
      names->pop_front();
      return true;
    };
  }

  // Once the reader of standard output has gone away (`| head`), the run
  // ends quietly: no name is started any more, those in flight are called
  // off, nothing more is written to either stream, and the exit status is
  // that of the names written until then.
  bool readerGone = false;
  bool written = true;  // every write but those after the reader went away succeeded
  const auto output = [&](std::string_view text) {
    const Written result = WriteStream(ConsoleStream::kOutput, text);
    if (result == Written::kReaderGone) {
      readerGone = true;
      batch->Interrupt();
    }
    if (result == Written::kFailed) written = false;
    return result;
  };
  if (command.format == OutputFormat::kCsv) {
    if (output(ConcatText(command.excel ? kUtf8ByteOrderMark : "", CsvHeader())) == Written::kReaderGone) return 0;
  }
  // Progress only for a person watching: a script that reads standard error
  // sees errors alone. Names from standard input are counted as they come.
  const bool progress =
      !command.quiet && IsTerminal(ConsoleStream::kError) && (command.namesFromInput || command.names.size() > 1);
  const Text total = command.namesFromInput ? Text() : ConcatText("/", std::to_string(command.names.size()));
  int status = 0;
  Batch::Events events;
  events.started = [&](std::size_t number, const std::string& name) {
    if (progress) WriteStream(ConsoleStream::kError, ConcatText(std::to_string(number), total, " ", name, "\n"));
  };
  events.done = [&](const NameResult& result) {
    if (output(Record(command, result)) == Written::kReaderGone) return;
    if (!ResultError(result).empty()) {
      WriteStream(ConsoleStream::kError, ConcatText(constants::kCliName, ": ", ErrorLine(result, command.service)));
    }
    status = WorseExitStatus(status, ResultExitStatus(result));
  };
  const Batch::Ending ending = batch->Run(std::move(next), events);
  if (readerGone) return status;
  if (ending == Batch::Ending::kInterrupted) return kInterrupted;
  if (input && input->failed) {
    Write(ConsoleStream::kError, ConcatText(constants::kCliName, ": ", constants::kCliInputUnreadable, "\n"));
    status = WorseExitStatus(status, kOtherError);
  }
  return written ? status : WorseExitStatus(status, kOtherError);
}

void OnAllocationFailure() { RunTimeError(constants::kOutOfMemory); }

}  // namespace

int main(int argc, char** argv) {
  SecureStartup();
  ReturnLargeBlocks();
  std::set_new_handler(OnAllocationFailure);
  transport::StartTransport();
  const CliParse parse =
      ParseCommandLine(CommandLineArguments(argc, argv), constants::kRankServiceHost, EnvironmentVariable);
  if (!parse.ok) return UsageError(parse.error);
  switch (parse.command.kind) {
    case CliCommand::Kind::kHelp:
      return StatusOfWrite(Write(ConsoleStream::kOutput, Help()));
    case CliCommand::Kind::kVersion:
      return StatusOfWrite(Write(ConsoleStream::kOutput, ConcatText(constants::kCliName, " ", LOLRANK_VERSION, "\n")));
    case CliCommand::Kind::kListRegions:
      return ListRegions(parse.command);
    case CliCommand::Kind::kQuery:
      break;
  }
  return RunQueries(parse.command);
}
