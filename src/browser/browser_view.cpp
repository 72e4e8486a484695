#include "browser/browser_view.h"

#include <QWebEngineProfile>

#include "browser/browser_notice.h"
#include "browser/browser_page.h"
#include "browser/cef_client_app.h"

namespace orin {
namespace {

// Bytes of an address as a URL: what is already percent-encoded stays, every byte above 0x7F,
// each blank and each control byte is percent-encoded as it is (code page 936 bytes reach the
// service unchanged).
QUrl UrlFromBytes(const std::string& address) {
  static const char kDigits[] = "0123456789ABCDEF";
  QByteArray encoded;
  encoded.reserve(static_cast<qsizetype>(address.size()));
  for (char c : address) {
    auto byte = static_cast<unsigned char>(c);
    if (byte > 0x7F || byte <= 0x20 || byte == 0x7F) {
      encoded += '%';
      encoded += kDigits[byte >> 4];
      encoded += kDigits[byte & 15];
    } else {
      encoded += c;
    }
  }
  return QUrl::fromEncoded(encoded, QUrl::TolerantMode);
}

}  // namespace

CBrowserView::CBrowserView(QWidget* parent)
    : QWebEngineView(parent),
      page_(new CBrowserPage(CefClientApp::Profile() ? CefClientApp::Profile() : QWebEngineProfile::defaultProfile(),
                             this)),
      notice_(nullptr) {
  setPage(page_);
  notice_ = new CBrowserNotice(this);
}

CBrowserView::~CBrowserView() {
  // The page must go before the view it draws into.
  setPage(nullptr);
  delete page_;
}

void CBrowserView::LoadAddress(const std::string& address) { page_->load(UrlFromBytes(address)); }

std::string CBrowserView::CurrentAddress() const { return page_->url().toEncoded().toStdString(); }

void CBrowserView::GoBack() { page_->triggerAction(QWebEnginePage::Back); }

void CBrowserView::GoForward() { page_->triggerAction(QWebEnginePage::Forward); }

void CBrowserView::Reload() { page_->triggerAction(QWebEnginePage::Reload); }

}  // namespace orin
