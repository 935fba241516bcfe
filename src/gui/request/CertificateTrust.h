#pragma once
// The status bar's offer after a send that refused the server's certificate: "信任此证书…" shows
// the certificate (host and port, subject, SHA-256 fingerprint) and, when the user says so, keeps
// it in KnownCerts.txt, so that later sends to that host and port accept it and no other.
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "core/request/PeerCertificate.h"

namespace quillmox::gui {

class TCertificateTrustButton : public QToolButton {
 public:
  // `knownCertificates` is the file the certificate goes into; `flashStatus` says it went there.
  TCertificateTrustButton(std::filesystem::path knownCertificates, std::function<void(const QString&)> flashStatus,
                          QWidget* parent = nullptr);

  // Shows the offer for this certificate, in place of one shown before. `changed`: the host and port
  // had another certificate trusted by hand, which this one would replace.
  void Offer(const request::TPeerCertificate& certificate, bool changed);
  // Hides the offer (a new run starts).
  void Withdraw();
  const request::TPeerCertificate& Offered() const { return offered_; }

  // The click: the question, and the certificate kept on yes.
  void AskAndTrust();

 private:
  std::filesystem::path knownCertificates_;
  std::function<void(const QString&)> flashStatus_;
  request::TPeerCertificate offered_;
  bool changed_ = false;
};

}  // namespace quillmox::gui
