#pragma once
// brenta-cli on several ports at once (--port given again, or a comma list): info, values,
// calibrate and verify. Each port's transmitter gets a TransmitterWorker of its own (its own
// connection on its explicit port address, its own console and service record on the one
// journal), and all run side by side: calibrate and verify --wait-stable take each
// transmitter as soon as its own reading is settled. Every line a port's work writes begins
// with the port ("COM7: ..."); info --json gives one array with an object per port. After
// calibrate and verify: a summary table on stdout and the batch summary page
// (BATCH_<date>_<time>.html beside the reports), named in the output. Window-free.

#include <vector>

struct BatchReportRow;
struct CliCommandContext;

// The run's exit status: 0 when every port succeeded (verify: every check passed), 3 when no
// port could be reached, 1 otherwise; 4 more when a record or report is missing. Ctrl+C or
// SIGTERM stops every port (nothing further is written, every started record is completed as
// interrupted) and the run ends with 128 + the signal's number, without summary.
int RunBatch(CliCommandContext& context);

// After calibrate or verify on several ports: the summary table on stdout (port, serial
// number, as found, as left, verdict, record), then the batch page, whose path is printed.
// False (told on stderr) when the page could not be written. cli_batch_summary.cpp.
bool PrintBatchSummary(const std::vector<BatchReportRow>& rows, const CliCommandContext& context);
