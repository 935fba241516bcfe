#include "gui/request/CertificateTrust.h"

#include <QMessageBox>
#include <utility>

#include "core/request/KnownCertificates.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Look.h"
#include "gui/app/Shell.h"

namespace quillmox::gui {

TCertificateTrustButton::TCertificateTrustButton(std::filesystem::path knownCertificates,
                                                 std::function<void(const QString&)> flashStatus, QWidget* parent)
    : QToolButton(parent), knownCertificates_(std::move(knownCertificates)), flashStatus_(std::move(flashStatus)) {
  setObjectName(QStringLiteral("ButtonTrustCertificate"));
  setText(QStringLiteral("信任此证书…"));
  setAccessibleName(QStringLiteral("信任此证书"));
  setAutoRaise(true);
  hide();
  connect(this, &QToolButton::clicked, this, Guarded([this] { AskAndTrust(); }));
}

void TCertificateTrustButton::Offer(const request::TPeerCertificate& certificate, bool changed) {
  offered_ = certificate;
  changed_ = changed;
  SetHint(this, QStringLiteral("%1 的证书未被接受：点此查看证书，决定是否信任它").arg(FromAnsi(certificate.HostPort)));
  show();
}

void TCertificateTrustButton::Withdraw() {
  hide();
  offered_ = {};
}

void TCertificateTrustButton::AskAndTrust() {
  if (offered_.Sha256.empty()) return;
  const QString hostPort = FromAnsi(offered_.HostPort);
  const QString shown =
      QStringLiteral("主题：%1\nSHA-256 指纹：\n%2").arg(FromAnsi(offered_.Subject), FromAnsi(offered_.Sha256));
  QString text;
  if (changed_) {
    text = QStringLiteral(
               "%1 出示的证书与之前信任的不同，请求没有发送。可能是服务器换了证书，也可能有人冒充它。\n\n"
               "%2\n\n只有确认这张新证书属于该服务器（例如向管理员核对指纹）时才信任它。\n\n"
               "改为信任这张证书吗？")
               .arg(hostPort, shown);
  } else {
    text = QStringLiteral(
               "%1 出示的证书未通过验证，请求没有发送。\n\n%2\n\n"
               "只有确认这张证书属于该服务器（例如向管理员核对指纹）时才信任它。信任后，连接 %1 时"
               "只接受这张证书，不再检查签发机构和主机名；证书一旦变更就拒绝连接。\n\n"
               "信任这张证书吗？")
               .arg(hostPort, shown);
  }
  const QMessageBox::StandardButton answer = QMessageBox::question(window(), QStringLiteral("信任证书"), text,
                                                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  if (answer != QMessageBox::Yes) return;
  request::TrustCertificate(knownCertificates_, offered_);
  flashStatus_(QStringLiteral("已信任 %1 的证书，下次发送起生效").arg(hostPort));
  Withdraw();
}

}  // namespace quillmox::gui
