/*
 * Registers and runs the recover subcommand. RunRecoverCommand scans through DetectAndScan, then
 * refuses a --to kind the input's format cannot take and any --table name the scan did not find.
 * Before calling Save, it installs a replace-question policy and a progress listener on the
 * session's frame, so every question and progress step of that save passes through them.
 * Afterwards it counts the damage message boxes raised during the save, prints SaveSummary on
 * stdout, and turns the result into an exit code.
 */
#include "cli/recover_command.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "cli/console_output.h"
#include "cli/scan_session.h"
#include "cli/table_selection.h"
#include "cli/text_report.h"
#include "recovery/sqlite_base.h"
#include "writers/access_output.h"

namespace salvoran::cli {

CLI::App* AddRecoverCommand(CLI::App& app, RecoverCommandOptions& options) {
  CLI::App* command = app.add_subcommand("recover", "Save what can be recovered from FILE into a new database");
  command->add_option("FILE", options.file, "The damaged database file (it is only read)")
      ->required()
      ->type_name("FILE");
  command->add_option("-o,--output", options.output,
                      "The new database (default: Repaired_<name> beside FILE; for --to mdb "
                      "Repaired_<name without extension>.mdb, and .mdb is appended to a PATH without it)")
      ->type_name("PATH");
  command->add_option("-t,--table", options.tables,
                      "Save only this table and the indexes, views and triggers on it (repeatable)")
      ->type_name("NAME");
  command->add_flag("-y,--yes", options.yes, "Replace an existing output without asking");
  // The accepted values are taken from kOutputTargets itself, so IsMember accepts exactly the
  // table's names. The validator's own description is emptied because the option text already
  // lists the names through OutputTargetHelp.
  std::vector<std::string> names;
  for (const OutputTargetInfo& info : kOutputTargets) names.push_back(info.name);
  command->add_option("--to", options.to, "The kind of database to write: " + OutputTargetHelp())
      ->check(CLI::IsMember(names).description(""))
      ->type_name("KIND")
      ->capture_default_str();
  command->footer(kExitCodeHelp);
  return command;
}

namespace {

// Answers the replace question: --yes, else y/n on a terminal, else no.
MessageAnswer AnswerReplace(const MessageRequest& request, bool yes, bool* declined) {
  // Only a YesNo request is a question. Other boxes, such as damage reports, are answered Ok and
  // do not count as a refusal.
  if (request.buttons != MessageButtons::YesNo) return MessageAnswer::Ok;
  if (yes) return MessageAnswer::Yes;
  // The prompt goes to stderr and the answer is read from stdin, so both must be terminals. Any
  // reply other than y, Y or yes, including an empty line or end of input, falls through to No.
  if (isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) {
    std::fprintf(stderr, "%s [y/N] ", request.text.c_str());
    std::string answer;
    std::getline(std::cin, answer);
    if (answer == "y" || answer == "Y" || answer == "yes") return MessageAnswer::Yes;
  }
  *declined = true;
  return MessageAnswer::No;
}

// A one-line progress bar redrawn in place on a terminal.
void DrawProgress(int64_t position, int64_t range) {
  if (range <= 0) return;
  // With position 37 and range 200 the bar shows 18 percent and 7 of the 40 cells filled. A
  // position past the range is clamped to 100.
  int percent = static_cast<int>(std::min<int64_t>(100, position * 100 / range));
  // This value is static, so the bar is redrawn only when the whole percentage changes, and it
  // keeps its value across every save in the process.
  static int lastPercent = -1;
  if (percent == lastPercent) return;
  lastPercent = percent;
  constexpr int kWidth = 40;
  int filled = percent * kWidth / 100;
  // The leading '\r' makes each draw overwrite the last one. The caller prints the closing newline
  // after the save.
  std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(kWidth - filled), ' ').c_str(), percent);
  std::fflush(stderr);
}

// Saves the checked objects into outputPath; false when the save was
// declined or the output could not be written.
bool Save(ScanSession& session, const OutputTargetInfo& target, const std::string& outputPath) {
  RecoveryContext& context = session.context;
  // The Access writer is handed the frame directly. SQLite outputs go through the parser, which
  // uses the context's outputPath and sqlite2Output, so both must be set before this call.
  if (target.target == OutputTarget::Access) {
    return SaveToAccess(context, *context.parser, session.frame, outputPath);
  }
  context.outputPath = outputPath;
  return context.parser->CreateRecoveredDatabase(context.inputPath);
}

}  // namespace

std::string SaveSummary(const SaveReport& report, size_t damageMessages, const OutputTargetInfo& target,
                        const LostPagesEntry& lostPages) {
  std::string text = "Output: " + report.outputPath + "\n";
  text += "Tables: " + std::to_string(report.tables.size()) + "\n";
  for (const TableSaveResult& table : report.tables) {
    text += "  " + table.name + ": ";
    // A table that could not be created gets no row count.
    if (!table.created) {
      text += "not created\n";
      continue;
    }
    text += std::to_string(table.rowsInserted) + " rows";
    if (table.rowsRejected > 0) text += " (" + std::to_string(table.rowsRejected) + " refused by the output)";
    text += "\n";
  }
  if (target.target == OutputTarget::Access) {
    text += "Indexes, views, triggers: not written (Access output holds tables only)\n";
  } else {
    text += "Indexes: " + std::to_string(report.indexes) + "\n";
    text += "Views: " + std::to_string(report.views) + "\n";
    text += "Triggers: " + std::to_string(report.triggers) + "\n";
  }
  if (lostPages.Found()) text += "Lost pages: " + std::to_string(lostPages.pages) + "\n" + LostPagesLines(lostPages);
  // The Errors line adds together the writers' errors and the damage boxes counted by the caller.
  text += "Errors: " + std::to_string(report.errors.size() + damageMessages) + "\n";
  return text;
}

ExitCode RunRecoverCommand(const RecoverCommandOptions& options, const GlobalOptions& global) {
  ScanSession session(global);
  ExitCode code = DetectAndScan(options.file, global, session);
  // Only a scan that completed, with or without errors, goes on to a save. Every other scan result
  // is returned as it is.
  if (code != ExitCode::Complete && code != ExitCode::FinishedWithErrors) return code;
  const OutputTargetInfo& target = InfoOf(options.to);
  // Example: --to sqlite2 with SQLite 3 input has onlyForFormat kFormatSqlite2, which differs from
  // the input's format, so the run stops here with a usage error.
  if (target.onlyForFormat != kFormatNone && target.onlyForFormat != session.settings.formatVersion) {
    std::fprintf(stderr, "salvoran-cli: --to %s needs %s input; %s holds an %s database\n", target.name,
                 target.onlyForFormat == kFormatSqlite2 ? "SQLite 2" : "SQLite 3", options.file.c_str(),
                 session.settings.formatVersion == kFormatSqlite2 ? "SQLite 2" : "SQLite 3");
    return ExitCode::UsageError;
  }
  session.context.sqlite2Output = target.target == OutputTarget::Sqlite2;
  // Every unknown name is reported before the run fails, not only the first.
  std::vector<std::string> unknown = CheckObjectsForSave(session, options.tables);
  for (const std::string& name : unknown) {
    std::fprintf(stderr, "salvoran-cli: %s has no table named %s\n", options.file.c_str(), name.c_str());
  }
  if (!unknown.empty()) return ExitCode::UsageError;

  bool declined = false;
  session.frame.SetAnswerPolicy(
      [&](const MessageRequest& request) { return AnswerReplace(request, options.yes, &declined); });
  const bool terminal = isatty(STDERR_FILENO);
  if (terminal) session.frame.SetProgressListener(DrawProgress);
  const std::string outputPath = OutputPathFor(target, session.context.inputPath, options.output);
  // Only message boxes that appear after this point, during the save, are counted as damage.
  size_t messagesBefore = session.frame.messages().size();
  bool saved = Save(session, target, outputPath);
  if (terminal) std::fprintf(stderr, "\n");
  SaveReport& report = session.context.saveReport;
  // A save refused before it began (the output is the input) names no output.
  if (report.outputPath.empty()) report.outputPath = outputPath;
  if (declined) {
    std::fprintf(stderr, "salvoran-cli: %s exists and was left alone (use --yes to replace it)\n",
                 report.outputPath.c_str());
    // A refused replace stops the run before any summary is printed, with exit 1 rather than an
    // output error.
    return ExitCode::FinishedWithErrors;
  }
  // Message boxes during the save, other than the replace question, are
  // damage met while the rows were read.
  size_t damage = 0;
  std::vector<MessageRequest> shown = session.frame.messages();
  for (size_t k = messagesBefore; k < shown.size(); ++k) {
    // The replace question is a YesNo box, so counting only Ok boxes leaves it out.
    if (shown[k].buttons == MessageButtons::Ok) ++damage;
  }
  // The lost-page lines come from the scan's catalog, not from the save.
  const LostPagesEntry lostPages = MakeLostPagesEntry(session.context.parser->catalog().lostPages);
  // The summary is printed before the save's result is checked, so a partial save still shows what
  // was written. A failure to write stdout takes precedence over every later code.
  if (!WriteToStdout(SaveSummary(report, damage, target, lostPages))) return ExitCode::OutputNotWritable;
  if (!saved || report.outputUnwritable) {
    // Said on stderr even with --quiet: the log lines that gave the reason
    // may not have been shown.
    std::string reason = report.errors.empty() ? std::string() : ": " + report.errors.front();
    std::fprintf(stderr, "salvoran-cli: the recovered data could not be saved in %s%s\n", report.outputPath.c_str(),
                 reason.c_str());
    return ExitCode::OutputNotWritable;
  }
  bool rowsRefused = false;
  for (const TableSaveResult& table : report.tables) rowsRefused = rowsRefused || table.rowsRejected > 0;
  // Any writer error, damage box or refused row downgrades the result. Otherwise the scan's own
  // code is returned, which may already be FinishedWithErrors.
  if (!report.errors.empty() || damage > 0 || rowsRefused) return ExitCode::FinishedWithErrors;
  return code;
}

}  // namespace salvoran::cli
