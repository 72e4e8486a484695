#include "browser/cef_client_app.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineProfile>

#include "browser/request_interceptor.h"
#include "platform/folders.h"

namespace orin {
namespace {

// The one profile of the process and its interceptor; UI thread only.
QWebEngineProfile* g_profile = nullptr;
CRequestInterceptor* g_interceptor = nullptr;

}  // namespace

void CefClientApp::PrepareProcess() {
  // QtWebEngine shares OpenGL contexts with the widgets; this must be set before the
  // application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
