#include "core/request/RecordSequence.h"

#include <chrono>
#include <optional>
#include <utility>

#include "core/text/AnsiText.h"

namespace quillmox::request {
namespace {

// The form of one record: its own method and upload file, the rest the front end's. Its end is
// not the sequence's.
class TRecordForm : public IRequestForm {
 public:
  TRecordForm(IRequestForm& outer, const TSequenceItem& item) : outer_(outer), item_(item) {}
  TResultMode ResultMode() override { return outer_.ResultMode(); }
  std::string Method() override { return item_.Method; }
  std::string UploadPath() override { return item_.UploadPath; }
  bool ShowResponse() override { return outer_.ShowResponse(); }
  void RunEnded() noexcept override {}
  bool Abandoned() override { return outer_.Abandoned(); }

 private:
  IRequestForm& outer_;
  const TSequenceItem& item_;
};

// The log of one record: its entries and sends go through; its totals are kept for the sequence's,
// and the progress of the sequence's control follows its own.
class TRecordLog : public IRequestLog {
 public:
  TRecordLog(IRequestLog& outer, const std::shared_ptr<TRunControl>& sequence, const TRunControl* record,
             std::uint64_t sentBefore)
      : outer_(outer), sequence_(sequence), record_(record), sentBefore_(sentBefore) {}
  void Append(std::string_view entry) override { outer_.Append(entry); }
  void AppendOwned(std::string&& entry) override { outer_.AppendOwned(std::move(entry)); }
  void Sent(const TSendRecord& send) override {
    if (sequence_ && record_ != nullptr) {
      sequence_->Planned.store(sentBefore_ + record_->Planned.load());
      sequence_->Done.store(sentBefore_ + record_->Done.load());
    }
    outer_.Sent(send);
  }
  void Finished(const TRunSummary& summary) override { Summary = summary; }
  TRunSummary Summary;

 private:
  IRequestLog& outer_;
  const std::shared_ptr<TRunControl>& sequence_;
  const TRunControl* record_;
  std::uint64_t sentBefore_;
};

void AddUp(TRunSummary& total, const TRunSummary& record) {
  total.Sends += record.Sends;
  total.FailedSends += record.FailedSends;
  total.Planned += record.Planned;
  if (record.ErrorEntry && !total.ErrorEntry) {
    total.ErrorEntry = true;
    total.ErrorCause = record.ErrorCause;
  }
  total.Stopped = total.Stopped || record.Stopped;
  total.CutSend = record.CutSend;
  if (!record.LastStatus.empty()) total.LastStatus = record.LastStatus;
}

}  // namespace

const std::string& RecordMark() {
  static const std::string mark = text::Gbk("【记录】");
  return mark;
}

TRunSummary RunRecordsInOrder(const std::vector<TSequenceItem>& items, IRequestForm& form, IRequestLog& log,
                              const TRequestContext& context) {
  const auto started = std::chrono::steady_clock::now();
  TRunSummary total;
  const std::shared_ptr<TRunControl>& sequence = context.Control;
  for (const TSequenceItem& item : items) {
    if (form.Abandoned()) break;
    if (sequence && sequence->Stop.Raised()) {
      total.Stopped = true;
      break;
    }
    // Each record counts its own sends; the sequence's stop reaches it.
    TRequestContext recordContext = context;
    recordContext.AnswerSteps.insert(recordContext.AnswerSteps.end(), item.Steps.begin(), item.Steps.end());
    std::vector<std::string>& names = recordContext.SessionValues.Names;
    names.insert(names.end(), item.ValueNames.begin(), item.ValueNames.end());
    std::optional<TStopSignal::TWakeGuard> forward;
    if (sequence) {
      auto record = std::make_shared<TRunControl>();
      forward.emplace(&sequence->Stop, [record] { record->Stop.Raise(); });
      if (sequence->Stop.Raised()) record->Stop.Raise();
      recordContext.Control = std::move(record);
    }
    TRecordForm recordForm(form, item);
    TRecordLog recordLog(log, sequence, recordContext.Control.get(), total.Sends);
    try {
      log.Append(RecordMark() + item.Name);
    } catch (...) {
      // The record's own entries say what it sent.
    }
    TDveThread::Run(item.Start, recordForm, recordLog, recordContext);
    AddUp(total, recordLog.Summary);
    if (total.Stopped) break;
  }
  total.ElapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  try {
    if (!form.Abandoned()) log.Finished(total);
  } catch (...) {
    // As in a run of one record: the totals are a courtesy of the front end.
  }
  form.RunEnded();
  return total;
}

void StartRecordsInOrder(std::vector<TSequenceItem> items, std::shared_ptr<IRequestForm> form,
                         std::shared_ptr<IRequestLog> log, TRequestContext context) {
  TDveThread::StartWork([items = std::move(items), log = std::move(log), context = std::move(context)](
                            IRequestForm& runForm) { RunRecordsInOrder(items, runForm, *log, context); },
                        std::move(form));
}

}  // namespace quillmox::request
