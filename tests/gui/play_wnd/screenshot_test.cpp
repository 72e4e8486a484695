// A picture of the play window with a course tree: the player shows a title card page; the
// picture must show the player's page, the list's rows and the playing row's orange text.
// ORIN_PLAY_WINDOW_PNG names where the picture is kept for a person to look at. (The README's
// picture is the running client's: scripts/screenshot.sh play.)
#include <QImage>
#include <QPixmap>
#include <cstdlib>

#include "play_wnd_fixture.h"

namespace orin::test {
namespace {

const char kTitleCard[] = R"(<!doctype html><html><head><meta charset="utf-8"><style>
html,body{margin:0;height:100%;overflow:hidden;font-family:sans-serif;color:#e8eef5;
  background:radial-gradient(ellipse at 50% 40%,#2a4a6e 0%,#14263b 55%,#0b131d 100%);}
.card{position:absolute;left:0;right:0;top:50%;transform:translateY(-50%);text-align:center;}
.play{width:84px;height:84px;border-radius:50%;background:rgba(255,127,0,.92);margin:0 auto 26px;
  box-shadow:0 6px 24px rgba(0,0,0,.45);position:relative;}
.play:after{content:"";position:absolute;left:33px;top:24px;border-style:solid;border-width:18px 0 18px 30px;
  border-color:transparent transparent transparent #fff;}
h1{font-size:26px;font-weight:600;margin:0 0 10px;}
p{font-size:15px;margin:0;color:#9fb3c8;}
</style></head><body><div class="card"><div class="play"></div>
<h1>视频：安装 Python</h1><p>Installing Python · 第一章 基础</p></div>
<script>function spaceInterface(){} function rewindInterface(){} function windInterface(){}</script>
</body></html>)";

TEST_F(PlayWndTest, PictureOfThePlayWindowWithACourseTree) {
  WriteFile(folders_.program() + "Flash/QuillonVideoPlayer.html", kTitleCard);
  Open(11);
  window_->resize(1180, 700);
  ASSERT_TRUE(PlayMovie(Movie("QuillonVideoPlayer.swf?fileId=11"), PageAddress("QuillonVideoPlayer.html?fileId=11")));
  Pump(std::chrono::milliseconds(1500));  // the page paints
  const QImage shot = window_->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  if (const char* keep = std::getenv("ORIN_PLAY_WINDOW_PNG")) shot.save(QString::fromLocal8Bit(keep));

  // The player's page: its orange play button in the middle of the player.
  QWidget* view = Player()->View();
  const QPoint player = view->mapTo(window_, view->rect().center()) - QPoint(0, 60);
  const QColor button = shot.pixelColor(player);
  EXPECT_GT(button.red(), 200) << button.name().toStdString();
  EXPECT_LT(button.blue(), 80) << button.name().toStdString();
  // The playing row's name is drawn in orange.
  CQLListElementUI* playing = List()->FindElement(101, 11);
  const QRect row(playing->mapTo(window_, QPoint(40, 0)), QSize(235, playing->height()));
  bool orange = false;
  for (int y = row.top(); y < row.bottom() && !orange; ++y) {
    for (int x = row.left(); x < row.right() && !orange; ++x) {
      const QColor c = shot.pixelColor(x, y);
      orange = c.red() > 220 && c.green() > 90 && c.green() < 160 && c.blue() < 60;
    }
  }
  EXPECT_TRUE(orange);
}

}  // namespace
}  // namespace orin::test
