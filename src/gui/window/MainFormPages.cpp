// The page " HTTP/S": its top row (the inner pages, the saved records, the notes box), the result
// panes under it, and each page joined to the others and to the frame.
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/crypto/CodecTable.h"
#include "core/history/HistoryConfig.h"
#include "gui/app/AutoCharsetBox.h"
#include "gui/app/ConnectionSettingsGroup.h"
#include "gui/app/PercentSplitter.h"
#include "gui/app/SaveHistoryBox.h"
#include "gui/app/SettingsPage.h"
#include "gui/history/HistoryPage.h"
#include "gui/records/ConstantsPage.h"
#include "gui/records/SavedRecordsPanel.h"
#include "gui/request/CertificateTrust.h"
#include "gui/request/CookiePage.h"
#include "gui/request/RequestFormPage.h"
#include "gui/request/WorkerBridge.h"
#include "gui/response/LogSends.h"
#include "gui/response/ResponseView.h"
#include "gui/text/MathPage.h"
#include "gui/text/NotesBox.h"
#include "gui/text/ResultPanes.h"
#include "gui/window/MainForm.h"

namespace quillmox::gui {
namespace {

// The form page's ties to the log, the status bar, the proxy password, the secret constants and the
// answer setting.
TRequestFormHooks FormHooks(TMainForm& window) {
  TRequestFormHooks hooks;
  hooks.AppendLogBatch = [&window](const QStringList& entries) { window.AppendLogBatch(entries); };
  hooks.ShowRunStatus = [&window](const QString& text) { window.ShowRunStatus(text); };
  hooks.ShowRunProgress = [&window](const QString& text) {
    window.RunProgressPane->setText(text);
    window.RunProgressPane->setVisible(!text.isEmpty());
  };
  hooks.AwaitProxyPassword = [&window] {
    window.SettingsPage->AwaitProxyPassword();
    window.ConstantsPage->AwaitSecretValues();
  };
  hooks.AutoCharset = [&window] { return window.SettingsPage->CheckBoxAutoCharset->isChecked(); };
  hooks.SessionSettings = [&window](request::TMyQQOptions& options) {
    window.SettingsPage->GroupBoxTls->ApplyTo(options);
  };
  hooks.OfferCertificateTrust = [&window](const request::TPeerCertificate& certificate, bool changed) {
    if (certificate.Sha256.empty()) {
      window.CertificateTrust->Withdraw();
    } else {
      window.CertificateTrust->Offer(certificate, changed);
    }
  };
  hooks.SendBegins = [&window](const void* source) { window.LogSends->BeginSend(source); };
  hooks.SendLogged = [&window](const void* source, std::shared_ptr<const request::TSendCapture> capture) {
    window.LogSends->EndSend(source, std::move(capture));
  };
  // At a run's end its newest send is shown.
  hooks.RunLogged = [&window](const void* source) {
    if (auto newest = window.LogSends->EndRun(source)) window.ResponseView->ShowCapture(std::move(newest));
  };
  return hooks;
}

// The result panes' ties to the status bar, the AES group and the timestamp field.
TResultPaneLinks PaneLinks(TMainForm& window) {
  TResultPaneLinks links;
  links.FlashStatus = window.Services.FlashStatus;
  links.ShowProgress = [&window](const QString& text) { window.RzStatusPane2->setText(text); };
  links.AesKey = [&window] { return window.SettingsPage->AesCodecKey(); };
  links.TimestampField = [&window] { return window.NotesBox->TimestampField(); };
  return links;
}

// The history page's ties to the form, the saved records, the runs and the status bar.
THistoryHooks HistoryHooks(TMainForm& window) {
  THistoryHooks hooks;
  hooks.Resend = [&window](const TRequestFormValues& values) {
    window.RequestForm->WriteForm(values);
    window.RequestForm->Button271Click();
  };
  hooks.SaveAsRecord = [&window](const TRequestFormValues& values) {
    window.RequestForm->WriteForm(values);
    window.SavedRecords->Button280Click();
  };
  hooks.CopyAsCurl = [&window](const TRequestFormValues& values) { window.RequestForm->CopyAsCurl(values); };
  hooks.PublishWriter = [&window](std::shared_ptr<history::THistoryWriter> writer) {
    window.SubmitRuns->Link()->SetHistory(std::move(writer));
  };
  hooks.ShowStatus = [&window](const QString& text) { window.RzStatusPane2->setText(text); };
  return hooks;
}

}  // namespace

void TMainForm::BuildHttpPage() {
  auto* page = new QVBoxLayout(TabSheet2);
  page->setContentsMargins(3, 3, 3, 3);
  page->setSpacing(4);

  auto* top = new QHBoxLayout;
  top->setSpacing(4);
  // Extra height goes to the form's parameter box and to the panes, two parts to three.
  page->addLayout(top, 2);

  RzPageControl24 = new QTabWidget;
  RzPageControl24->setObjectName(QStringLiteral("RzPageControl24"));
  RzPageControl24->tabBar()->setStyleSheet(
      QStringLiteral("QTabBar::tab { height: 18px; } QTabBar::tab:selected { color: red; }"));
  // Spare width goes to the form and the saved records, three parts to one.
  top->addWidget(RzPageControl24, 3);

  // The form page first: the saved-record panel reads and writes it. It has no parent yet, so its
  // controls join the window with its tab, after the panes.
  RequestForm = new TRequestFormPage(Services, *SubmitRuns, FormHooks(*this), *this);
  SavedRecords = new TSavedRecordsPanel(Services, *RequestForm, this);
  // "保存>>" stays on the form and saves through the panel; the panel's " 复制为curl[&U]" copies a
  // record as the form copies its own values.
  RequestForm->SaveRequested = [this] { SavedRecords->Button280Click(); };
  SavedRecords->CopyAsCurl = [this](const TRequestFormValues& values) { RequestForm->CopyAsCurl(values); };
  SavedRecords->RunInOrder = [this](const std::vector<TRequestFormValues>& records) {
    RequestForm->SubmitRecordsInOrder(records);
  };
  top->addWidget(SavedRecords->ListView139, 1);
  NotesBox = new TNotesBox;
  top->addWidget(NotesBox);
  // Before the panes, so that Tab reaches the view's controls before the log's, and the pages'
  // controls still right after Memo41.
  ResponseView = new TResponseView(TabSheet2);
  ResultPanes = new TResultPanes(*TabSheet2, PaneLinks(*this));
  SplitterResponse = new QSplitter(Qt::Horizontal, TabSheet2);
  SplitterResponse->setObjectName(QStringLiteral("SplitterResponse"));
  SplitterResponse->setHandleWidth(10);
  SplitterResponse->addWidget(ResultPanes->RzSplitter1);
  page->addWidget(SplitterResponse, 3);

  // The inner pages join the window after the panes and in tab order, since Tab follows the order
  // in which widgets join the window: each page's controls follow Memo41. The first tab added is the
  // current one.
  RzPageControl24->addTab(RequestForm, QStringLiteral(" 基础篇"));
  ConstantsPage = new TConstantsPage(Services);
  RzPageControl24->addTab(ConstantsPage, QStringLiteral("常量篇"));
  // The cookie and settings pages are made inside the window, so that they measure their
  // controls in the window's font.
  CookiePage = new TCookiePage(Services, RzPageControl24);
  RzPageControl24->addTab(CookiePage, QStringLiteral(" Cookie篇"));
  MathPage = new TMathPage(Services.AppendLog);
  RzPageControl24->addTab(MathPage, QStringLiteral(" 数学篇"));
  SettingsPage = new TSettingsPage(
      *Services.ConfigIni, Services.ProxySettings, Services.Connection, Services.FlashStatus,
      [this](const QString& text) { RzStatusPane2->setText(text); }, RzPageControl24);
  RzPageControl24->addTab(SettingsPage, QStringLiteral(" 设置篇"));
  // " 历史篇" is a tab while 保存历史 is on: with the setting off the window is as it was.
  HistoryPage = new THistoryPage(
      Services.ProgramDirectory / history::kHistoryFileName,
      [this] { return history::ReadHistoryLimits(*Services.ConfigIni); }, HistoryHooks(*this), this);
  HistoryPage->hide();
  SettingsPage->CheckBoxSaveHistory->Turned = [this](bool on) {
    HistoryPage->SetWriting(on);
    const int tab = RzPageControl24->indexOf(HistoryPage);
    if (on && tab < 0) RzPageControl24->addTab(HistoryPage, QStringLiteral(" 历史篇"));
    if (!on && tab >= 0) {
      RzPageControl24->removeTab(tab);
      HistoryPage->hide();
    }
  };
  // 393 × 287 at least, more where the pages need it to show every control whole.
  RzPageControl24->setMinimumSize(RzPageControl24->minimumSizeHint().expandedTo(QSize(393, 287)));
  // The headers box grows with its lines: the pages take the room from the panes below them rather
  // than squeezing the form, and give it back when the lines go.
  JoinResponseView();
  const int leastHeight = RzPageControl24->minimumHeight();
  connect(RequestForm->Memo42, &QPlainTextEdit::blockCountChanged, RzPageControl24, [this, leastHeight] {
    RzPageControl24->setMinimumHeight(std::max(leastHeight, RzPageControl24->minimumSizeHint().height()));
  });
}

void TMainForm::JoinResponseView() {
  // Narrow at least, so the window's least width stays what it was; the panes keep three fifths.
  ResponseView->setMinimumWidth(160);
  SplitterResponse->addWidget(ResponseView);
  SplitterResponse->setCollapsible(0, false);
  SplitterResponse->setStretchFactor(0, 3);
  SplitterResponse->setStretchFactor(1, 2);
  LogSends = new TLogSends(*Log(), TLogSends::kKeptSends, this);
  connect(LogSends, &TLogSends::sendPicked, ResponseView,
          [this](const std::shared_ptr<const request::TSendCapture>& capture) {
            if (capture != ResponseView->Capture()) ResponseView->ShowCapture(capture);
          });
  connect(LogSends, &TLogSends::droppedSendPicked, ResponseView,
          [this] { ResponseView->ShowNote(QStringLiteral("这次发送太早，已不再保留")); });
  // A row of 历史篇 opens in the same view, which stands beside the pages.
  connect(HistoryPage, &THistoryPage::OpenCapture, ResponseView,
          [this](const std::shared_ptr<const request::TSendCapture>& capture) {
            if (capture != ResponseView->Capture()) ResponseView->ShowCapture(capture);
          });
}

TTextPane* TMainForm::Log() const { return ResultPanes->Memo39; }

bool TMainForm::RunsGoingOn() const { return RequestForm->RunsGoingOn(); }

}  // namespace quillmox::gui
