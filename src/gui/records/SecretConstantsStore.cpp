/*
 * Moves the secret constants between memory and the desktop's secret store as one text. ReadLater
 * loads them into the shared values when the answer comes, Await blocks while that read is still
 * pending, and Save queues the current text.
 */
#include "gui/records/SecretConstantsStore.h"

#include "core/records/SecretValues.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/PasswordStore.h"

namespace quillmox::gui {
namespace {

constexpr const char* kService = "Quillmox";
constexpr const char* kKey = "SecretConstants";

}  // namespace

TSecretConstantsStore::TSecretConstantsStore(records::TSecretValues& values,
                                             std::function<void(const QString&)> flashStatus, QObject* parent)
    : QObject(parent), values_(values), flashStatus_(std::move(flashStatus)) {
  store_ = new TPasswordStore(QString::fromLatin1(kService), QString::fromLatin1(kKey), this);
  store_->OnUnreachable = [this] {
    if (flashStatus_) flashStatus_(QStringLiteral("未找到系统密钥环：机密常量只保存在本次运行的内存中"));
  };
}

void TSecretConstantsStore::ReadLater() {
  store_->ReadLater([this](const TPasswordStore::ReadResult& stored) {
    // Any status but Found leaves the values in memory untouched.
    if (stored.status == TPasswordStore::Status::Found) values_.Load(ToAnsi(stored.password));
  });
}

void TSecretConstantsStore::Await() {
  if (store_->Reading()) store_->WaitForRead();
}

void TSecretConstantsStore::Save() {
  // No entry at all once nothing is secret.
  const std::string text = values_.Text();
  // The text of a fresh object shows what "nothing secret" looks like, so no format is assumed
  // here.
  records::TSecretValues empty;
  store_->WriteLater(text == empty.Text() ? QString() : FromAnsi(text));
}

}  // namespace quillmox::gui
