#pragma once
// Saved records sent one after the other as one run, on one thread: each record whole, with its own
// method, upload file and answer steps, all of them sharing the context's cookie jar, constants and
// values. The log gets 【记录】NAME before each record's entries; the front end hears of every send
// as in a run of one record, of the totals of all once at the end, and RunEnded once, last.
#include <memory>
#include <string>
#include <vector>

#include "core/request/DveThread.h"

namespace quillmox::request {

struct TSequenceItem {
  std::string Name;  // ANSI
  TRequestStart Start;
  std::string Method;
  std::string UploadPath;
  std::vector<std::shared_ptr<IAnswerStep>> Steps;  // after the context's own
  std::vector<std::string> ValueNames;              // the constants its extraction rules set ("#token#")
};

const std::string& RecordMark();  // 【记录】

// The records in order. A stop (the context's Control) ends the sequence after the send it cuts
// off; its progress counts the sends of the records run so far and of the record that runs.
TRunSummary RunRecordsInOrder(const std::vector<TSequenceItem>& items, IRequestForm& form, IRequestLog& log,
                              const TRequestContext& context);

// The same on a thread of its own (TDveThread::StartWork).
void StartRecordsInOrder(std::vector<TSequenceItem> items, std::shared_ptr<IRequestForm> form,
                         std::shared_ptr<IRequestLog> log, TRequestContext context);

}  // namespace quillmox::request
