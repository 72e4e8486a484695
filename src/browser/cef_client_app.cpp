#include "browser/cef_client_app.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineProfile>
#include <string>

#include "browser/request_interceptor.h"
#include "platform/folders.h"

namespace orin {
namespace {

// The one profile of the process and its interceptor; UI thread only.
QWebEngineProfile* g_profile = nullptr;
CRequestInterceptor* g_interceptor = nullptr;

constexpr char kFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
// The player pages start with sound without a click of the learner.
constexpr char kAutoplayFlag[] = "--autoplay-policy=no-user-gesture-required";

void AddChromiumFlag(const char* flag) {
  std::string flags = qEnvironmentVariable(kFlagsVariable).toStdString();
  if (flags.find(flag) != std::string::npos) return;
  if (!flags.empty()) flags += ' ';
  flags += flag;
  qputenv(kFlagsVariable, QByteArray::fromStdString(flags));
}

}  // namespace

void CefClientApp::PrepareProcess() {
  // QtWebEngine shares OpenGL contexts with the widgets; this must be set before the
  // application object exists, as must Chromium's switches.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  AddChromiumFlag(kAutoplayFlag);
  // Chromium cannot sandbox the super-user and would not start at all (containers, CI).
  if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
}

QString CefClientApp::StorageFolder() { return QString::fromStdString(DataFolder()) + QStringLiteral("Browser/"); }

bool CefClientApp::Initialize() {
  if (g_profile) return true;
  if (!QCoreApplication::instance()) return false;
  const QString storage = StorageFolder();
  if (!QDir().mkpath(storage)) return false;
  // A named profile keeps its storage on disk; cookies without an expiry are kept as well, as the
  // service's remembered sign-in expects of the browser.
  g_profile = new QWebEngineProfile(QStringLiteral("OrinPlayer"));
  g_profile->setPersistentStoragePath(storage);
  g_profile->setCachePath(storage + QStringLiteral("Cache"));
  g_profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
  QString agent = g_profile->httpUserAgent();
  if (!agent.endsWith(QLatin1String(kUserAgentSuffix))) agent += QLatin1String(kUserAgentSuffix);
  g_profile->setHttpUserAgent(agent);
  g_interceptor = new CRequestInterceptor(g_profile);
  g_profile->setUrlRequestInterceptor(g_interceptor);
  return true;
}

QWebEngineProfile* CefClientApp::Profile() { return g_profile; }

CRequestInterceptor* CefClientApp::Interceptor() { return g_interceptor; }

void CefClientApp::Shutdown() {
  if (!g_profile) return;
  g_profile->setUrlRequestInterceptor(nullptr);
  delete g_profile;  // the interceptor is its child
  g_profile = nullptr;
  g_interceptor = nullptr;
}

}  // namespace orin
