// Saved records sent one after the other as one run of the form's page, as " 提交请求(原)" sends
// each: the jar, the constants and the values taken from answers shared, every record's own method,
// upload file, extraction rules and assertions.
#include <QPushButton>
#include <QShortcut>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/app/StartupFiles.h"
#include "core/request/AssertionStep.h"
#include "core/request/ExtraHeaders.h"
#include "core/request/ExtractionRules.h"
#include "core/request/FormValues.h"
#include "core/request/Methods.h"
#include "core/request/RecordSequence.h"
#include "core/request/SessionValues.h"
#include "core/text/AnsiText.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Shell.h"
#include "gui/app/WindowServices.h"
#include "gui/request/RequestFormPage.h"
#include "gui/request/WorkerBridge.h"

namespace quillmox::gui {
namespace {

// The record as its run takes it. What a submission of the form refuses is refused here, the
// record named, before anything is sent.
// `values` are the window's values taken from answers, which the context's SessionValues read.
request::TSequenceItem SequenceItem(const TRequestFormValues& record, const request::TRequestContext& context,
                                    const std::shared_ptr<request::TSessionValues>& values) {
  request::TSequenceItem item;
  item.Name = record.Name;
  item.Start = request::StartOfRecord(record);
  item.Method = std::string(request::MethodItem(record.Method));
  item.UploadPath = record.File;
  const std::string where = text::Gbk("记录“") + record.Name + text::Gbk("”：");
  if (request::UnsendableHeaderField(item.Start)) {
    throw std::invalid_argument(where +
                                text::Gbk("UA、Referer 或编码格式中含有回车、换行或其他控制字符，本次请求未提交。"));
  }
  try {
    request::ParseExtraHeaders(item.Start.Headers);
    // Its extraction rules first: its assertions see what they took.
    const std::vector<request::TExtractionRule> rules = request::ParseExtractionRules(record.Extract);
    if (!rules.empty()) {
      item.ValueNames = request::ExtractedNames(rules);
      item.Steps.push_back(std::make_shared<request::TExtractionStep>(rules, values, context.CookieJar));
    }
    std::vector<request::TAssertion> assertions = request::ParseAssertions(record.Assertions);
    if (!assertions.empty()) {
      item.Steps.push_back(std::make_shared<request::TAssertionStep>(std::move(assertions), context.CookieJar,
                                                                     request::ContextValues(context)));
    }
  } catch (const std::invalid_argument& error) {
    throw std::invalid_argument(where + error.what());
  }
  return item;
}

}  // namespace

void TRequestFormPage::SubmitRecordsInOrder(const std::vector<TRequestFormValues>& records) {
  if (records.empty()) return;
  OfferCertificateTrust({}, false);  // a new run, as from the form's own buttons
  request::TRequestContext context = RunContext();
  std::vector<request::TSequenceItem> items;
  items.reserve(records.size());
  for (const TRequestFormValues& record : records)
    items.push_back(SequenceItem(record, context, services_.SessionValues));
  // The raw answer, as the first button reads it: its own button waits for the sequence's end.
  Button271->setEnabled(false);
  PumpMessages();
  hooks_.AwaitProxyPassword();
  context.Control = std::make_shared<request::TRunControl>();
  const std::shared_ptr<TWorkerLink>& link = runs_.Link();
  auto bridge = std::make_shared<TWorkerBridge>(link, context.Control);
  runs_.Add(context.Control);
  ButtonStop->setEnabled(true);
  stopShortcut_->setEnabled(true);
  WakeRunLogDrain();
  link->Running.fetch_add(1);
  request::StartRecordsInOrder(std::move(items), bridge, bridge, std::move(context));
}

}  // namespace quillmox::gui
