#include "gui/text/PaneConversion.h"

#include <QChar>
#include <exception>
#include <stdexcept>

#include "gui/app/AnsiQt.h"
#include "gui/app/Shell.h"
#include "gui/pane/TextPane.h"

namespace quillmox::gui {
namespace {

constexpr qint64 kSliceChars = 1 << 20;
// Shares of the progress bar: reading the pane, the codec, reading the result.
constexpr double kReadShare = 0.35;
constexpr double kCodecShare = 0.35;

}  // namespace

std::string ToAnsiInSlices(const TTextSnapshot& text, qint64 sliceChars, const std::function<void(double)>& progress) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.Size()));
  const qint64 size = text.Size();
  for (qint64 at = 0; at < size;) {
    // At least two characters per slice: a slice of one that was a high surrogate would be chopped
    // to nothing, and the loop would never advance.
    qint64 end = std::min(size, at + std::max<qint64>(2, sliceChars));
    QString slice = text.Text(at, end);
    if (end < size && QChar::isHighSurrogate(slice.back().unicode())) {
      slice.chop(1);
      --end;
    }
    out += ToAnsi(slice);
    at = end;
    if (progress) progress(static_cast<double>(at) / static_cast<double>(size));
  }
  return out;
}

TPaneConversion::TPaneConversion(TStatus status, QObject* parent) : QObject(parent), status_(std::move(status)) {}

TPaneConversion::~TPaneConversion() { Join(); }

void TPaneConversion::Join() {
  if (cancel_) cancel_->store(true);
  if (worker_.joinable()) worker_.join();
}

void TPaneConversion::Progress(int percent) {
  if (!busy_ || percent == shownPercent_) return;
  shownPercent_ = percent;
  status_(QStringLiteral("正在转换… %1%").arg(percent));
}

bool TPaneConversion::Run(const TTextPane& source, TCodec codec, TDone done) {
  if (busy_) return false;
  if (source.length() < kConvertOffThreadChars) {
    done(FromAnsi(codec(ToAnsi(source.toPlainText()))));
    return true;
  }
  // Assigning to a std::thread that is still joinable terminates the program, so the old worker is
  // joined first.
  Join();
  busy_ = true;
  shownPercent_ = -1;
  Progress(0);
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  worker_ =
      std::thread([this, text = source.snapshot(), codec = std::move(codec), done = std::move(done), cancel = cancel_] {
        const auto report = [this, &cancel](double share) {
          // Throwing is how a cancelled worker leaves the slice loops; the codec call itself is
          // not interrupted.
          if (cancel->load()) throw std::runtime_error("cancelled");
          // Halfway through reading, 0.5 * 0.35 = 0.175 is shown as 17%.
          const int percent = static_cast<int>(share * 100);
          QMetaObject::invokeMethod(
              this, [this, percent] { Progress(percent); }, Qt::QueuedConnection);
        };
        QString result;
        std::exception_ptr failure;
        try {
          const std::string ansi = ToAnsiInSlices(text, kSliceChars, [&](double share) { report(share * kReadShare); });
          const std::string converted = codec(ansi);
          report(kReadShare + kCodecShare);
          result = FromAnsiInSlices(converted, kAnsiSliceBytes, [&](double share) {
            report(kReadShare + kCodecShare + share * (1 - kReadShare - kCodecShare));
          });
        } catch (...) {
          failure = std::current_exception();
        }
        // Join is waiting for this thread, so nothing more is queued.
        if (cancel->load()) return;
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result), failure, done] {
              // Cleared and joined before done is called, so done may itself start another Run.
              busy_ = false;
              Join();
              status_(QString());
              if (failure) {
                RunGuarded([&] { std::rethrow_exception(failure); });
              } else {
                RunGuarded([&] { done(result); });
              }
              emit Finished();
            },
            Qt::QueuedConnection);
      });
  return true;
}

}  // namespace quillmox::gui
