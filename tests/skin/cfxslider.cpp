// The bitmap slider: position by mouse and keys, reported to its owner on every change.
#include "skin/cfxslider.h"
#include "skin/cfxtooltip.h"

#include <QSignalSpy>
#include <QtTest>

using skin::CFxSlider;

class CFxSliderTest : public QObject {
    Q_OBJECT

    static QPixmap solid(QSize size, Qt::GlobalColor colour) {
        QPixmap pixmap(size);
        pixmap.fill(colour);
        return pixmap;
    }

private slots:
    void positionFollowsTheMouseAndKeys() {
        CFxSlider slider;
        slider.SetChannelBitmaps(solid({100, 6}, Qt::gray), solid({100, 6}, Qt::blue));
        slider.SetThumbBitmaps(solid({10, 20}, Qt::white), solid({10, 20}, Qt::yellow));
        slider.resize(110, 24); // the channel runs from x 5 to 104
        slider.setRange(2, 4000);
        slider.setPageStep(400);
        QSignalSpy moves(&slider, &QAbstractSlider::valueChanged);

        slider.setValue(2);
        QCOMPARE(slider.thumbRect().left(), 0); // centred on the channel's start
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(104, 12)); // press on the channel
        QCOMPARE(slider.value(), 4000);
        QTest::mouseMove(&slider, QPoint(54, 12)); // dragged to the middle
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(54, 12));
        QVERIFY(qAbs(slider.value() - 2001) <= 41); // one pixel is about 40 steps
        QTest::keyClick(&slider, Qt::Key_End);
        QCOMPARE(slider.value(), 4000);
        QTest::keyClick(&slider, Qt::Key_Left);
        QCOMPARE(slider.value(), 3999);
        QVERIFY(moves.size() >= 4); // each change reported
        QCOMPARE(moves.last().at(0).toInt(), 3999);
    }

    void toolTipsByChild() {
        QWidget parent;
        auto* child = new QWidget(&parent);
        skin::CFxToolTip tips;
        QVERIFY(!tips.AddTool(nullptr, "nothing"));
        QVERIFY(tips.AddTool(child, "Eject the drive"));
        QCOMPARE(tips.toolText(child), QString("Eject the drive"));
        tips.AddTool(child, "Open in the file manager");
        QCOMPARE(tips.toolText(child), QString("Open in the file manager"));
        delete child;
        QVERIFY(tips.toolText(child).isEmpty());
    }
};

QTEST_MAIN(CFxSliderTest)
#include "cfxslider.moc"
