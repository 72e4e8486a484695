/*
 * Builds the script that reports account reply bodies from every frame of a page, and receives
 * those reports over a QWebChannel. The constructor registers this object under kObjectName on a
 * channel bound to the page's main world. It then inserts InjectedScript to run at document
 * creation in every frame. The script waits for qt.webChannelTransport and QWebChannel, queues at
 * most 16 reports meanwhile, and then calls report, which drops oversized bodies and passes the
 * rest to the sink.
 */
#include "browser/reply_bridge.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace orin {
namespace {

// Bodies larger than this are not reported (the account replies are a few hundred bytes).
constexpr int kMaxReportedBody = 64 * 1024;

// Runs in the page's own world, so that it wraps the functions the page calls. It reports only
// addresses that look like account replies; the client checks every report again.
const char kWrapperScript[] = R"JS(
(function () {
  'use strict';
  if (window.__orinReplyWatch) return;
  Object.defineProperty(window, '__orinReplyWatch', {value: true});
  var wanted = ['/login.do', '/check.do', '/logout.do'];
  var maxBody = MAX_BODY;
  var bridge = null;
  var waiting = [];
  function isWanted(address) {
    address = String(address || '');
    for (var i = 0; i < wanted.length; ++i) if (address.indexOf(wanted[i]) >= 0) return true;
    return false;
  }
  function report(address, body) {
    if (!isWanted(address) || typeof body !== 'string' || body.length > maxBody) return;
    if (bridge) bridge.report(String(address), body);
    else if (waiting.length < 16) waiting.push([String(address), body]);
  }
  var attempts = 0;
  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport || typeof QWebChannel === 'undefined') {
      if (++attempts < 100) setTimeout(connect, 50);
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects.BRIDGE_NAME;
      var queued = waiting;
      waiting = [];
      queued.forEach(function (item) { report(item[0], item[1]); });
    });
  }
  connect();

  var send = XMLHttpRequest.prototype.send;
  XMLHttpRequest.prototype.send = function () {
    var request = this;
    request.addEventListener('load', function () {
      try {
        if (request.responseType === '' || request.responseType === 'text') {
          report(request.responseURL, request.responseText);
        } else if (request.responseType === 'json') {
          report(request.responseURL, JSON.stringify(request.response));
        }
      } catch (e) {}
    });
    return send.apply(this, arguments);
  };

  if (typeof window.fetch === 'function') {
    var originalFetch = window.fetch;
    window.fetch = function () {
      return originalFetch.apply(this, arguments).then(function (response) {
        try {
          if (isWanted(response.url)) {
            response.clone().text().then(function (text) { report(response.url, text); }, function () {});
          }
        } catch (e) {}
        return response;
      });
    };
  }
})();
)JS";

// Reads qwebchannel.js from Qt's resources, or gives an empty string when it cannot be opened.
// Without the library the wrapper finds no QWebChannel, stops retrying after 100 tries 50 ms
// apart, and never connects.
QString ChannelLibrary() {
  QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!library.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(library.readAll());
}

}  // namespace

// The placeholders are replaced as plain text: MAX_BODY becomes 65536 and BRIDGE_NAME becomes
// orinReplies, so channel.objects.orinReplies is the object the constructor registers. The library
// comes first so that QWebChannel is defined before the wrapper's connect runs.
QString CReplyBridge::InjectedScript() {
  QString wrapper = QString::fromUtf8(kWrapperScript);
  wrapper.replace(QStringLiteral("MAX_BODY"), QString::number(kMaxReportedBody));
  wrapper.replace(QStringLiteral("BRIDGE_NAME"), QString::fromLatin1(kObjectName));
  return ChannelLibrary() + QLatin1Char('\n') + wrapper;
}

// Parenting to the page makes the bridge, like the channel below, go away with the page.
CReplyBridge::CReplyBridge(QWebEnginePage* page, Sink sink) : QObject(page), sink_(std::move(sink)) {
  auto* channel = new QWebChannel(page);
  channel->registerObject(QString::fromLatin1(kObjectName), this);
  // The channel and the script both use the main world: qt.webChannelTransport appears only in the
  // world the channel is set for, and only there can the script wrap the XMLHttpRequest and fetch
  // that the page itself calls.
  page->setWebChannel(channel, QWebEngineScript::MainWorld);

  QWebEngineScript script;
  script.setName(QStringLiteral("orin-reply-watch"));
  script.setSourceCode(InjectedScript());
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  // Sub-frames get the script too, so sign-in pages shown inside frames also report.
  script.setRunsOnSubFrames(true);
  page->scripts().insert(script);
}

// The size is checked again because any page script can call report directly, not only the
// wrapper. QString::size counts UTF-16 units, as the script's body.length does. The address is not
// checked here; the sink must do that.
void CReplyBridge::report(const QString& replyAddress, const QString& body) {
  if (body.size() > kMaxReportedBody) return;
  if (sink_) sink_(replyAddress, body);
}

}  // namespace orin
