#pragma once
// The values of the secret constants in the desktop's secret store: one entry (service Quillmox,
// key SecretConstants) holds all of them as records::TSecretValues::Text. The store is read at
// start-up without waiting, as the proxy password is; without a store the values live in memory
// for this run of the program only, which the status bar says once.
#include <QObject>
#include <QString>
#include <functional>

namespace quillmox::records {
class TSecretValues;
}

namespace quillmox::gui {

class TPasswordStore;

class TSecretConstantsStore : public QObject {
 public:
  // `values` are what the runs read; `flashStatus` says once that no store answers.
  TSecretConstantsStore(records::TSecretValues& values, std::function<void(const QString&)> flashStatus,
                        QObject* parent);

  // Asks the store for the values without waiting.
  void ReadLater();
  // Before anything that reads or changes the values: an answer not yet handed over is waited for.
  void Await();
  // The values as they are now into the store, in the background.
  void Save();

 private:
  records::TSecretValues& values_;
  std::function<void(const QString&)> flashStatus_;
  TPasswordStore* store_ = nullptr;
};

}  // namespace quillmox::gui
