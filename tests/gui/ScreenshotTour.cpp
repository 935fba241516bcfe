// The screenshots of the AppStream metadata, taken from the real window on a real X server
// (scripts/screenshots runs this under Xvfb; ctest runs it into a temporary directory so the tour
// keeps working). The window gets its files in a fresh directory: the seven example records, a few
// constants, and a POST to a login route of a server on 127.0.0.1 that this program starts.
//   screenshot_tour OUTPUT_DIRECTORY
// writes request.png, constants.png and changelog.png there.
#include <httplib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "GuiTestSupport.h"
#include "core/app/IniFile.h"
#include "core/records/Constants.h"
#include "gui/app/MainForm.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/pane/TextPane.h"
#include "gui/request/WorkerBridge.h"
#include "support/TempDir.h"

namespace {

using namespace quillmox;

// A login route that answers JSON as today's interfaces do.
class TLoginServer {
 public:
  TLoginServer() {
    server_.Post("/api/login", [](const httplib::Request& request, httplib::Response& response) {
      const std::string user = request.has_param("user") ? request.get_param_value("user") : "";
      response.set_content("{\"code\":0,\"msg\":\"登录成功\",\"data\":{\"user\":\"" + user +
                               "\",\"token\":\"6f1ed002ab5595859014ebf0951522d9\",\"expires\":7200}}",
                           "application/json; charset=utf-8");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("screenshot_tour: cannot bind to 127.0.0.1");
    // Bound, so connections already queue; the loop only waits for the accepting thread.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~TLoginServer() {
    server_.stop();
    thread_.join();
  }
  TLoginServer(const TLoginServer&) = delete;
  TLoginServer& operator=(const TLoginServer&) = delete;
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// What the X server shows of the window, settled first.
bool Shoot(QWidget& window, const std::filesystem::path& file) {
  QTest::qWait(400);
  QApplication::processEvents();
  const QPixmap shot = window.screen()->grabWindow(window.winId());
  if (shot.isNull() || !shot.save(QString::fromStdString(file.string()), "PNG")) {
    std::fprintf(stderr, "screenshot_tour: cannot write %s\n", file.c_str());
    return false;
  }
  std::printf("%s %dx%d\n", file.c_str(), shot.width(), shot.height());
  return true;
}

int Tour(int& argc, char** argv) {
  const std::filesystem::path out = argv[1];
  gui::TQuillmoxApplication application(argc, argv);
  testing::TempDir dir;
  {
    const app::TIniFile config(dir / "Config.ini");
    records::WriteConstant(config, "#tel#", "13800138000");
    records::WriteConstant(config, "#uid#", "10086");
    records::WriteConstant(config, "#token#", "6f1ed002ab5595859014ebf0951522d9");
    records::WriteConstant(config, "#host#", "api.quillmox.example.com");
  }
  TLoginServer server;
  int status = 0;
  {
    gui::TMainForm form(gui::TMainFormOptions{.ProgramDirectory = dir.path(),
                                              .TrayAvailable = false,
                                              .Shell = {[](const QString&) {}, [](const QString&) {}}});
    form.show();
    if (!QTest::qWaitForWindowExposed(&form, 10000)) {
      std::fprintf(stderr, "screenshot_tour: the window was not shown\n");
      return 1;
    }

    using quillmox::testing::Control;
    Control<QLineEdit>(form, "Edit49")->setText(QStringLiteral("登录接口"));
    Control<QComboBox>(form, "RzComboBox36")->setCurrentText(QStringLiteral("POST"));
    Control<QLineEdit>(form, "Edit44")->setText(QString::fromStdString(server.Url("/api/login")));
    Control<QPlainTextEdit>(form, "Memo38")
        ->setPlainText(QStringLiteral("user=quillmox&pass=#md5secret#&t=#ntime#&tel=#tel#"));
    auto* submit = Control<QPushButton>(form, "Button281");
    submit->click();
    const bool answered =
        QTest::qWaitFor([&] { return submit->isEnabled() && form.Log()->toPlainText().contains(u"登录成功"); }, 10000);
    if (!answered) {
      std::fprintf(stderr, "screenshot_tour: no answer in the log\n");
      status = 1;
    }
    if (!Shoot(form, out / "request.png")) status = 1;

    form.RzPageControl24->setCurrentWidget(form.TabSheet5);
    if (!Shoot(form, out / "constants.png")) status = 1;

    form.RzPageControl1->setCurrentWidget(form.TabSheet3);
    if (!Shoot(form, out / "changelog.png")) status = 1;
  }
  return gui::EndProcess(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screenshot_tour OUTPUT_DIRECTORY\n");
    return 2;
  }
  // The fixture (folder, profile, server) can fail to start; say so rather than abort.
  try {
    return Tour(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "screenshot_tour: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "screenshot_tour: unknown error\n");
  }
  return 1;
}
