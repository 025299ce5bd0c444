// lolrank-cli: the rank query of the window's 查询 button, from a terminal,
// for one name or many, written as text, JSON Lines or CSV.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/cli/cli_options.h"
#include "app/cli/cli_output.h"
#include "app/constants.h"
#include "app/rank_lookup.h"
#include "platform/console.h"
#include "platform/startup.h"
#include "text/charset.h"
#include "text/url_encode.h"

#ifndef LOLRANK_VERSION
#define LOLRANK_VERSION "0"
#endif

namespace {

constexpr int kUsageError = 2;
constexpr int kOtherError = 1;

// Writes a GBK text.
bool Write(ConsoleStream stream, const Text& gbk) { return WriteStream(stream, AnsiToUtf8(gbk)); }

int UsageError(const Text& error) {
  Write(ConsoleStream::kError, ConcatText(constants::kCliName, ": ", error, "\n", constants::kCliUsage));
  return kUsageError;
}

Text Help() {
  Text body = constants::kCliHelpBody;
  const std::size_t at = body.find("%s");
  if (at != Text::npos) body.replace(at, 2, constants::kRankServiceHost);
  return ConcatText(constants::kCliTitle, constants::kCliUsage, body);
}

NameResult QueryName(const CliCommand& command, const std::string& name) {
  NameResult result;
  result.name = name;
  result.region = command.region;
  const std::optional<Text> gbkName = ExactGbkFromUtf8(name);
  if (!gbkName) return result;
  result.sent = true;
  result.gbkName = *gbkName;
  result.lookup = LookUpRank(command.service, constants::kRegions[command.region], *gbkName);
  return result;
}

std::string Record(OutputFormat format, const NameResult& result) {
  switch (format) {
    case OutputFormat::kJson:
      return JsonRecord(result);
    case OutputFormat::kCsv:
      return CsvRecord(result);
    case OutputFormat::kText:
      break;
  }
  return TextRecord(result);
}

int RunQueries(const CliCommand& command) {
  std::vector<std::string> names = command.names;
  if (command.namesFromInput) {
    std::string input;
    if (!ReadStandardInput(input)) {
      Write(ConsoleStream::kError, ConcatText(constants::kCliName, ": ", constants::kCliInputUnreadable, "\n"));
      return kOtherError;
    }
    names = NamesFromInput(input);
  }
  bool written = true;
  if (command.format == OutputFormat::kCsv) written = WriteStream(ConsoleStream::kOutput, CsvHeader());
  // Progress only for a person watching: a script that reads standard error
  // sees errors alone.
  const bool progress = names.size() > 1 && IsTerminal(ConsoleStream::kError);
  int status = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (progress) {
      WriteStream(ConsoleStream::kError,
                  ConcatText(std::to_string(i + 1), "/", std::to_string(names.size()), " ", names[i], "\n"));
    }
    const NameResult result = QueryName(command, names[i]);
    written = WriteStream(ConsoleStream::kOutput, Record(command.format, result)) && written;
    if (!ResultError(result).empty()) {
      WriteStream(ConsoleStream::kError, ConcatText(constants::kCliName, ": ", ErrorLine(result, command.service)));
    }
    status = WorseExitStatus(status, ResultExitStatus(result));
  }
  return written ? status : WorseExitStatus(status, kOtherError);
}

void OnAllocationFailure() { RunTimeError(constants::kOutOfMemory); }

}  // namespace

int main(int argc, char** argv) {
  SecureStartup();
  std::set_new_handler(OnAllocationFailure);
  const CliParse parse = ParseCommandLine(CommandLineArguments(argc, argv), constants::kRankServiceHost);
  if (!parse.ok) return UsageError(parse.error);
  switch (parse.command.kind) {
    case CliCommand::Kind::kHelp:
      return Write(ConsoleStream::kOutput, Help()) ? 0 : kOtherError;
    case CliCommand::Kind::kVersion:
      return Write(ConsoleStream::kOutput, ConcatText(constants::kCliName, " ", LOLRANK_VERSION, "\n")) ? 0
                                                                                                   : kOtherError;
    case CliCommand::Kind::kListRegions:
      return Write(ConsoleStream::kOutput, RegionList()) ? 0 : kOtherError;
    case CliCommand::Kind::kQuery:
      break;
  }
  return RunQueries(parse.command);
}
