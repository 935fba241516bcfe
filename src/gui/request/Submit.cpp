// The three submit buttons of the request form: each click starts a request worker. The stop
// button ends every run that goes on.
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/app/StartupFiles.h"
#include "core/request/AssertionStep.h"
#include "core/request/CookieJar.h"
#include "core/request/DveThread.h"
#include "core/request/ExtraHeaders.h"
#include "core/request/ExtractionRules.h"
#include "core/request/FormValues.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/EventCallback.h"
#include "gui/app/Look.h"
#include "gui/app/Shell.h"
#include "gui/app/WindowServices.h"
#include "gui/request/RequestFormPage.h"
#include "gui/request/WorkerBridge.h"

namespace quillmox::gui {

void TRequestFormPage::BuildSubmitButtons() {
  SetHint(Button271, QStringLiteral("提交后返回结果信息为原文"));
  SetHint(Button281, QStringLiteral("提交后返回结果信息为UTF8转Ansi码"));
  SetHint(Button1, QStringLiteral("提交后返回结果信息为内存流文本"));
  SetHint(ButtonStop, QStringLiteral("停止所有进行中的请求 (Esc)"));
  ButtonStop->setEnabled(false);
  runs_.Link()->Form = this;
  connect(Button271, &QPushButton::clicked, this, Guarded([this] { Button271Click(); }));
  connect(Button281, &QPushButton::clicked, this, Guarded([this] { Button281Click(); }));
  connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
  connect(ButtonStop, &QPushButton::clicked, this, Guarded([this] { ButtonStopClick(); }));
  stopShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), &window_);
  stopShortcut_->setContext(Qt::WindowShortcut);
  // Only while runs go on, so that Esc means what it always does otherwise.
  stopShortcut_->setEnabled(false);
  connect(stopShortcut_, &QShortcut::activated, this, Guarded([this] { ButtonStopClick(); }));

  // The workers read these values at every send from the published snapshot, so it follows every
  // change: the enabled state of the buttons (of their parents too), the method, the upload path
  // and the check box.
  for (QPushButton* button : {Button1, Button281}) {
    new TEventCallback(button, QEvent::EnabledChange, [this](QEvent*) { PublishRunForm(); });
  }
  connect(RzComboBox36, &QComboBox::currentTextChanged, this, [this] { PublishRunForm(); });
  connect(Edit1, &QLineEdit::textChanged, this, [this] { PublishRunForm(); });
  connect(RzCheckBox1, &QCheckBox::toggled, this, [this] { PublishRunForm(); });
  PublishRunForm();
  BuildRunFeedback();
}

void TRequestFormPage::PublishRunForm() {
  TFormSnapshot values;
  if (!Button1->isEnabled()) {
    values.Mode = request::TResultMode::Stream;
  } else {
    values.Mode = Button281->isEnabled() ? request::TResultMode::Raw : request::TResultMode::Converted;
  }
  values.Method = ToAnsi(RzComboBox36->currentText());
  values.UploadPath = ToAnsi(Edit1->text());
  values.ShowResponse = RzCheckBox1->isChecked();
  runs_.Link()->PublishForm(std::move(values));
}

request::TRequestContext TRequestFormPage::RunContext() const {
  request::TRequestContext context;
  context.SessionOptions = runs_.SessionOptions;
  context.SessionOptions.Tls.KnownCertificatesFile = services_.ProgramDirectory / app::kKnownCertsName;
  if (hooks_.SessionSettings) hooks_.SessionSettings(context.SessionOptions);
  context.SessionOptions.HttpVersion = services_.Connection.HttpVersion;
  context.SessionOptions.ReuseConnections = services_.Connection.ReuseConnections;
  context.CookieJar = &services_.Jar();
  context.Proxy = &services_.ProxySettings;
  context.Config = services_.ConfigIni.get();
  context.Environment.Secrets = &services_.SecretConstants;
  context.SessionValues.Store = services_.SessionValues;
  context.AutoCharset = hooks_.AutoCharset && hooks_.AutoCharset();
  context.CaptureSends = runs_.Link()->History() != nullptr || static_cast<bool>(hooks_.SendLogged);
  return context;
}

void TRequestFormPage::Button271Click() { SubmitFrom(Button271); }
void TRequestFormPage::Button281Click() { SubmitFrom(Button281); }
void TRequestFormPage::Button1Click() { SubmitFrom(Button1); }

void TRequestFormPage::ButtonStopClick() { runs_.StopAll(); }

bool TRequestFormPage::RunsGoingOn() const { return !runs_.Active().empty(); }

void TRequestFormPage::ShowRunStatus(const QString& text) { hooks_.ShowRunStatus(text); }

void TRequestFormPage::OfferCertificateTrust(const request::TPeerCertificate& certificate, bool changed) {
  if (hooks_.OfferCertificateTrust) hooks_.OfferCertificateTrust(certificate, changed);
}

namespace {

// The label of the form field a header value comes from.
QString FieldLabel(request::THeaderField field) {
  switch (field) {
    case request::THeaderField::UserAgent:
      return QStringLiteral("UA信息");
    case request::THeaderField::Referer:
      return QStringLiteral("Referer");
    case request::THeaderField::ContentType:
      return QStringLiteral("编码格式");
  }
  return {};
}

}  // namespace

// As a saved record starts: the boxes' lines end in LF, the parameter and header texts go out with
// the CR LF a typed text has.
request::TRequestStart TRequestFormPage::FormRequestStart() const { return request::StartOfRecord(ReadForm()); }

void TRequestFormPage::SubmitFrom(QPushButton* button) {
  const TRequestFormValues values = ReadForm();
  if (values.Url.size() <= 4) return;
  request::TRequestStart start = request::StartOfRecord(values);
  // A line break in a header value would add header lines of its own: nothing is sent, and the
  // standard error box says why.
  if (const auto field = request::UnsendableHeaderField(start)) {
    throw std::invalid_argument(
        ToAnsi(QStringLiteral("“%1”中含有回车、换行或其他控制字符，不能作为请求头发送，本次请求未提交。")
                   .arg(FieldLabel(*field))));
  }
  // A header line the session cannot send is refused here, with its reason, before anything starts.
  request::ParseExtraHeaders(start.Headers);
  // So is an extraction rule that cannot be read, with its line and what was expected.
  const std::vector<request::TExtractionRule> rules = request::ParseExtractionRules(values.Extract);
  // So is an assertion that cannot be read, with its line and what was expected.
  std::vector<request::TAssertion> assertions = request::ParseAssertions(values.Assertions);
  button->setEnabled(false);
  PumpMessages();
  hooks_.AwaitProxyPassword();
  // The offer belongs to the send that refused a certificate; a new run may refuse another.
  OfferCertificateTrust({}, false);
  request::TRequestContext context = RunContext();
  context.Control = std::make_shared<request::TRunControl>();
  context.SessionValues.Names = request::ExtractedNames(rules);
  // The first step: the checks that come after it see what it took.
  if (!rules.empty()) {
    context.AnswerSteps.push_back(
        std::make_shared<request::TExtractionStep>(rules, services_.SessionValues, &services_.Jar()));
  }
  if (!assertions.empty()) {
    context.AnswerSteps.push_back(std::make_shared<request::TAssertionStep>(std::move(assertions), context.CookieJar,
                                                                            request::ContextValues(context)));
  }
  const std::shared_ptr<TWorkerLink>& link = runs_.Link();
  auto bridge = std::make_shared<TWorkerBridge>(link, context.Control);
  runs_.Add(context.Control);
  ButtonStop->setEnabled(true);
  stopShortcut_->setEnabled(true);
  WakeRunLogDrain();
  link->Running.fetch_add(1);
  request::TDveThread::Start(std::move(start), bridge, bridge, std::move(context));
}

}  // namespace quillmox::gui
