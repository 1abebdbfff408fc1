/*
 * Runs the preview drawer: five views of which one is current, filled through numeric tags that
 * repeat from view to view. SetPreView cleans up the view being left, moves the shared
 * auto-preview box and hands the new view to placeView; SetPreviewImage then writes the picture
 * and texts into whichever view is current, so the switch has to come first. Two single-shot
 * timers hold back a delayed picture and the web address, and a newer item replaces what is
 * waiting. ExchangePreview switches views while carrying the texts over. The object also connects
 * the shared quick-look panel to its data source.
 */
#include "window/NPreviewArea.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "services/NFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "browser/NFileBrowser.h"
#include "document/NQLPreviewMokt.h"
#include "viewers/NQLView.h"

using tarvo::foundation::UserDefaults;

namespace {
constexpr int kTags[] = {99, 100, 101, 102, 103, 104, 105};
constexpr int kOwnerLabelTag = 153;
constexpr int kPermLabelTag = 154;
constexpr int kPreviewButtonTag = 1;
constexpr int kGetInfoButtonTag = 2;
constexpr int kBusyTag = 3; // the busy indicator and its stop button
constexpr int kRevealButtonTag = 4;
constexpr int kOpenButtonTag = 5;
constexpr int kWebLoadMs = 600;
constexpr int kImageDelayMs = 100;

QWidget* Tagged(QWidget* widget, int tag)
{
    // Control finds widgets by this property, so a field without it cannot be filled.
    widget->setProperty("tag", tag);
    return widget;
}

QLabel* TextLabel(QWidget* parent, int tag)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Tagged(label, tag);
    return label;
}
} // namespace

// quickLook must not be null and must have no layout yet, since MakeInfoView installs one on it.
// Its view is set up first because the others take their starting size from it.
NPreviewArea::NPreviewArea(QWidget* quickLook) : QObject(quickLook), iParent(quickLook->parentWidget())
{
    iImageTimer.setSingleShot(true);
    iWebTimer.setSingleShot(true);
    connect(&iImageTimer, &QTimer::timeout, this, [this] { ShowImage(iDelayedImage); });
    connect(&iWebTimer, &QTimer::timeout, this, [this] {
        // The label is looked up when the timer fires, not kept, because the web view is replaced
        // whenever it is left.
        if (QLabel* link =
                iViews[WndPreviewWeb] ? iViews[WndPreviewWeb]->findChild<QLabel*>("PVWebLink") : nullptr)
            link->setText(
                QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(iWebDue.toHtmlEscaped(), L("PVOpenWeb", "Open in Browser").toHtmlEscaped()));
        if (QLabel* address =
                iViews[WndPreviewWeb] ? iViews[WndPreviewWeb]->findChild<QLabel*>("PVWebAddress") : nullptr)
            address->setText(iWebDue);
    });
    // The box starts without a parent and moves into a view at the first SetPreView.
    iAuto = new QCheckBox(L("PVAutoPreview", "Automatic preview"));
    iAuto->setObjectName(QStringLiteral("AutoPreviewBox"));
    iAuto->setChecked(AutoPreview());
    connect(iAuto.data(), &QCheckBox::clicked, this, [this](bool on) { AutoPreviewAction(on); });
    iViews[WndPreviewQuickLook] = quickLook;
    MakeInfoView(WndPreviewQuickLook, nullptr);
    MakeInfoView(WndPreviewNone, "PreviewNoneView");
    MakeInfoView(WndPreviewVolume, "PreviewVolumeView");
    MakeInfoView(WndPreviewGeneral, "PreviewGeneralView");
    MakeWebView();
}

NPreviewArea::~NPreviewArea()
{
    // A box inside a view is deleted with that view; one not yet placed belongs to nobody else and
    // is deleted here.
    if (iAuto && iAuto->parent() == nullptr) delete iAuto.data();
    // The panel is asked to let go of this controller while the object still exists;
    // existingPreviewPanel is used so that closing a drawer need not deal with a panel that was
    // never made.
    if (NQLPanel* panel = NQLPanel::existingPreviewPanel()) panel->releaseController(this);
}

QWidget* NPreviewArea::MakeInfoView(int index, const char* name)
{
    // The quick-look and web views are already in iViews and only get their controls here, which
    // is why they may pass a null name. The others get a hidden frame first.
    QWidget* view = iViews[size_t(index)];
    if (view == nullptr) {
        auto* frame = new QFrame(iParent);
        frame->setObjectName(QString::fromLatin1(name));
        frame->setFrameShape(QFrame::StyledPanel);
        frame->resize(iViews[WndPreviewQuickLook]->size());
        frame->hide();
        iViews[size_t(index)] = view = frame;
    }
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(8, 8, 8, 8);
    if (index == WndPreviewNone) {
        layout->addStretch();
        return view;
    }
    if (index == WndPreviewQuickLook) {
        iQuickLook = new NQLView(view);
        layout->addWidget(iQuickLook, 1);
    }
    auto* image = TextLabel(view, kImageTag);
    image->setAlignment(Qt::AlignCenter);
    // In the quick-look view the NQLView takes the spare room, so the image label may shrink to
    // nothing; elsewhere the label stretches and keeps at least 128 pixels.
    image->setMinimumHeight(index == WndPreviewQuickLook ? 0 : 128);
    layout->addWidget(image, index == WndPreviewQuickLook ? 0 : 1);
    if (index == WndPreviewVolume) {
        iUsage = new QProgressBar(view);
        iUsage->setObjectName(QStringLiteral("PVVolumeUsage"));
        iUsage->setRange(0, 1000);
        iUsage->setTextVisible(false);
        layout->addWidget(iUsage);
    }
    auto* name100 = TextLabel(view, 100);
    name100->setAlignment(Qt::AlignCenter);
    QFont bold = name100->font();
    bold.setBold(true);
    name100->setFont(bold);
    layout->addWidget(name100);
    auto* grid = new QGridLayout;
    // The tags in row order: dimensions, size, date, owner or usage, permissions. The last two
    // also have a caption in column 0, with a tag of its own so that it can be filled and carried
    // over like a value.
    const int rows[] = {105, 101, 102, 103, 104};
    for (int row = 0; row < 5; ++row) {
        const int tag = rows[row];
        if (tag == 103) grid->addWidget(TextLabel(view, kOwnerLabelTag), row, 0);
        if (tag == 104) grid->addWidget(TextLabel(view, kPermLabelTag), row, 0);
        QLabel* value = TextLabel(view, tag);
        if (tag == 104) {
            value->setOpenExternalLinks(true);
            // Lets eventFilter notice a click on this field in any of the views that have it.
            value->installEventFilter(this);
        }
        grid->addWidget(value, row, 1);
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    if (index == WndPreviewGeneral || index == WndPreviewQuickLook) {
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(Button(view, kGetInfoButtonTag, L("PVGetInfo", "Get Info")));
        buttons->addWidget(Button(view, kPreviewButtonTag, L("PVQuickLook", "Quick Look")));
        buttons->addWidget(Button(view, kOpenButtonTag, L("PVOpen", "Open")));
        buttons->addWidget(Button(view, kRevealButtonTag, L("PVReveal", "Show in Folder")));
        layout->addLayout(buttons);
    }
    if (index == WndPreviewGeneral) {
        // The busy indicator of a fetch, with the button that stops it.
        auto* busy = new QWidget(view);
        busy->setObjectName(QStringLiteral("PVBusy"));
        auto* row = new QHBoxLayout(busy);
        row->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QProgressBar(busy);
        // A range of 0 to 0 makes Qt show a moving bar with no set progress.
        bar->setRange(0, 0);
        bar->setMaximumHeight(8);
        bar->setTextVisible(false);
        row->addWidget(bar, 1);
        QPushButton* stop = Button(busy, kBusyTag, L("PVStop", "Stop"));
        // Button hides what it makes, and showing the parent does not undo an explicit hide; after
        // this call the stop button appears and vanishes with the busy row.
        stop->show();
        row->addWidget(stop);
        busy->hide();
        layout->addWidget(busy);
        iProgress = new QLabel(view);
        iProgress->setObjectName(QStringLiteral("PVProgress"));
        iProgress->hide();
        layout->addWidget(iProgress);
    }
    layout->addStretch(index == WndPreviewQuickLook ? 0 : 1);
    return view;
}

QPushButton* NPreviewArea::Button(QWidget* parent, int tag, const QString& title)
{
    auto* button = new QPushButton(title, parent);
    Tagged(button, tag);
    button->hide();
    connect(button, &QPushButton::clicked, this, [this, tag] {
        // The callback is tested at the click, so the window may set it after construction.
        if (action) action(tag);
    });
    return button;
}

QWidget* NPreviewArea::MakeWebView()
{
    auto* view = new QFrame(iParent);
    view->setObjectName(QStringLiteral("PreviewWebView"));
    view->setFrameShape(QFrame::StyledPanel);
    view->resize(iViews[WndPreviewQuickLook]->size());
    view->hide();
    iViews[WndPreviewWeb] = view;
    MakeInfoView(WndPreviewWeb, nullptr);
    auto* layout = static_cast<QVBoxLayout*>(view->layout());
    auto* address = new QLabel(view);
    address->setObjectName(QStringLiteral("PVWebAddress"));
    address->setWordWrap(true);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* link = new QLabel(view);
    link->setObjectName(QStringLiteral("PVWebLink"));
    link->setOpenExternalLinks(true);
    link->setAlignment(Qt::AlignCenter);
    // The last layout item is the stretch, and both labels go in before it: with image, name, grid
    // and stretch the count is 4, so the address goes to 3 and the link, at a count of 5, to 4.
    layout->insertWidget(layout->count() - 1, address);
    layout->insertWidget(layout->count() - 1, link);
    return view;
}

QWidget* NPreviewArea::View(int index) const
{
    return index >= 0 && index <= 4 ? iViews[size_t(index)].data() : nullptr;
}

QWidget* NPreviewArea::CurrentPVViewObject() const
{
    return iCurrent >= 0 && iCurrent < WndPreviewQuickLook ? View(iCurrent) : View(WndPreviewQuickLook);
}

std::vector<QWidget*> NPreviewArea::PVViews() const
{
    // This order differs from EView, so a position in the list is not a view index.
    return {View(WndPreviewGeneral), View(WndPreviewWeb), View(WndPreviewNone), View(WndPreviewVolume),
            View(WndPreviewQuickLook)};
}

void NPreviewArea::SetPreView(int index)
{
    if (index == iCurrent) return;
    // The old view lets go of what it showed.
    switch (iCurrent) {
    case WndPreviewQuickLook:
        iQuickLook->SetPreviewItem({});
        break;
    case WndPreviewGeneral:
        iImageTimer.stop();
        if (QLabel* image = PVImage()) image->clear();
        break;
    case WndPreviewWeb: {
        // No page keeps running once left: the view is made anew.
        iWebTimer.stop();
        iWebDue.clear();
        QWidget* old = iViews[WndPreviewWeb];
        // The box is taken out first, or it would be deleted together with the old view.
        iAuto->setParent(nullptr);
        old->hide();
        old->deleteLater();
        // MakeWebView puts the new view into iViews, so the later lookup by index finds the fresh
        // one. It takes over the old view's place and size.
        MakeWebView()->setGeometry(old->geometry());
        break;
    }
    default:
        break;
    }
    iCurrent = index;
    QWidget* view = index >= 0 && index <= 4 ? View(index) : nullptr;
    if (view) {
        // Changing the parent hides a widget, so the visibility is set again afterwards. The box
        // is appended below the view's other controls.
        if (iAuto->parentWidget() != view) {
            iAuto->setParent(view);
            static_cast<QVBoxLayout*>(view->layout())->addWidget(iAuto);
        }
        iAuto->setVisible(index != WndPreviewNone);
    }
    // An index outside 0 to 4 is still stored as current, but the window is given null and Control
    // finds nothing.
    if (placeView) placeView(view);
    SetButtonsShown();
}

QWidget* NPreviewArea::Control(int tag) const
{
    QWidget* view = iCurrent >= 0 && iCurrent <= 4 ? View(iCurrent) : nullptr;
    if (view == nullptr) return nullptr;
    // The search covers the current view alone, since the same tags exist in several. Untagged
    // children read as 0, so 0 cannot serve as a tag.
    for (QWidget* child : view->findChildren<QWidget*>())
        if (child->property("tag").toInt() == tag) return child;
    return nullptr;
}

QString NPreviewArea::ControlText(int tag) const
{
    auto* label = qobject_cast<QLabel*>(Control(tag));
    return label ? label->text() : QString();
}

QLabel* NPreviewArea::PVImage() const
{
    return qobject_cast<QLabel*>(Control(kImageTag));
}

QWidget* NPreviewArea::BusyIndicator() const
{
    // The indicator exists in the general view alone and is found there even while another view is
    // current.
    return View(WndPreviewGeneral)->findChild<QWidget*>(QStringLiteral("PVBusy"));
}

QSize NPreviewArea::ParseImageSize(const QString& text)
{
    // The pattern is tied to the start but not the end: "640 x 480 px" gives 640 by 480, while
    // "640x480", without the spaces, gives the zero size.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d+) x (\\d+)"));
    const QRegularExpressionMatch match = form.match(text);
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize(0, 0);
}

QSize NPreviewArea::PVImageSize() const
{
    return ParseImageSize(ControlText(kDimTag));
}

void NPreviewArea::SetPVPath(const std::optional<QString>& path)
{
    iPath = path;
    SetButtonsShown();
}

void NPreviewArea::SetButtonsShown()
{
    // It is the presence of a path that counts, so an empty string still shows these buttons.
    // Views made without them are skipped.
    for (int tag : {kPreviewButtonTag, kOpenButtonTag, kRevealButtonTag})
        if (QWidget* button = Control(tag)) button->setVisible(iPath.has_value());
    // Every entry the drawer describes has its information window.
    if (QWidget* button = Control(kGetInfoButtonTag)) button->show();
}

void NPreviewArea::ShowImage(const QImage& image)
{
    if (QLabel* label = PVImage()) {
        if (image.isNull())
            label->clear();
        else
            label->setPixmap(QPixmap::fromImage(image));
    }
}

QString NPreviewArea::VideoSite()
{
    return QString::fromStdString(
        UserDefaults::Standard().String("previewVideoSite", "https://www.youtube.com"));
}

QString NPreviewArea::WebAddress() const
{
    // A fresh web view has an empty label until its timer fires; while the view stays current, the
    // former address remains until the next one is due.
    QLabel* address =
        iViews[WndPreviewWeb] ? iViews[WndPreviewWeb]->findChild<QLabel*>("PVWebAddress") : nullptr;
    return address ? address->text() : QString();
}

void NPreviewArea::SetPreviewImage(const QImage& image, const QString& name, const QString& dim,
                                   const QString& size, const QString& date, const QString& ownerUsage,
                                   const QString& perm, const std::optional<QString>& path,
                                   NFileBrowser* pane, bool delay)
{
    SetButtonsShown();
    // With no picture but a path, any view other than general or quick look gives way to quick
    // look with the file's icon. The second call cannot come back here, as its view is quick look
    // and its image is not null. If there is no icon either, the view and its texts stay as they
    // are.
    if (iCurrent != WndPreviewGeneral && iCurrent != WndPreviewQuickLook && image.isNull() && path &&
        !path->isEmpty()) {
        const QImage icon = QFileIconProvider().icon(QFileInfo(*path)).pixmap(128, 128).toImage();
        if (icon.isNull()) return;
        SetPreView(WndPreviewQuickLook);
        SetPreviewImage(icon, name, dim, size, date, ownerUsage, perm, path, pane, false);
        return;
    }
    // The usage arrives as a fraction in text and is rounded to thousandths: "0.4567" gives 457.
    // Text that is not a number gives 0. The same text also goes into field 103 below.
    if (iCurrent == WndPreviewVolume) iUsage->setValue(int(ownerUsage.toDouble() * 1000 + 0.5));
    if (iCurrent == WndPreviewVolume || iCurrent == WndPreviewGeneral || iCurrent == WndPreviewQuickLook) {
        // Stops an earlier delayed picture from replacing the one given now.
        iImageTimer.stop();
        if (delay) {
            iDelayedImage = image;
            iImageTimer.start(kImageDelayMs);
        } else {
            ShowImage(image);
        }
    }
    if (iCurrent == WndPreviewWeb) {
        ShowImage(image);
        // Each call starts the wait again, so stepping quickly through items shows just the last
        // address, 600 ms after the final step.
        iWebTimer.stop();
        iWebDue = path.value_or(QString());
        // In the web view a filled permissions text is taken as a video id: "abc" gives the path
        // "/watch" with the query "v=abc" on the configured site. That address then replaces the
        // item's own path.
        if (!perm.isEmpty() && perm != QLatin1String("-")) {
            QUrl watch(VideoSite());
            watch.setPath(QStringLiteral("/watch"));
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("v"), perm);
            watch.setQuery(query);
            iWebDue = watch.toString();
            SetPVPath(iWebDue);
        }
        iWebTimer.start(kWebLoadMs);
    }
    const std::pair<int, QString> texts[] = {{100, name}, {105, dim},        {101, size},
                                             {102, date}, {103, ownerUsage}, {104, perm}};
    // The current view decides which fields exist, and texts without a field are dropped.
    for (const auto& [tag, text] : texts)
        if (auto* label = qobject_cast<QLabel*>(Control(tag))) label->setText(text);
    if (auto* owner = qobject_cast<QLabel*>(Control(kOwnerLabelTag)))
        owner->setText(L("OwnerLabel", "Owner:"));
    if (auto* permLabel = qobject_cast<QLabel*>(Control(kPermLabelTag)))
        permLabel->setText(L("PermLabel", "Permissions:"));
    iCurrentPVBrowser = pane;
}

void NPreviewArea::ExchangePreview(int index, const QString& filePath, const QString& dim,
                                   const QString& itemPath)
{
    // The path is set before the switch because SetPreView ends by showing the buttons according
    // to it.
    SetPVPath(itemPath);
    std::vector<std::pair<int, QString>> kept;
    // The texts have to be read before SetPreView, as Control looks in the current view. The
    // picture is not carried over, and the dimensions come from the argument.
    for (int tag : {100, 101, 102, 103, 104, kOwnerLabelTag, kPermLabelTag})
        kept.emplace_back(tag, ControlText(tag));
    SetPreView(index);
    for (const auto& [tag, text] : kept)
        if (auto* label = qobject_cast<QLabel*>(Control(tag))) label->setText(text);
    // This must follow SetPreView, which has just shown the button because a path is set.
    if (QWidget* reveal = Control(kRevealButtonTag)) reveal->hide();
    if (!filePath.isEmpty() && index == WndPreviewQuickLook) iQuickLook->SetPreviewItem(filePath);
    if (auto* label = qobject_cast<QLabel*>(Control(kDimTag))) label->setText(dim);
}

bool NPreviewArea::AutoPreview() const
{
    return UserDefaults::Standard().Bool("autoPreviewPV", true);
}

void NPreviewArea::AutoPreviewAction(bool on)
{
    UserDefaults::Standard().SetBool("autoPreviewPV", on);
    // setChecked does not emit clicked, so this does not call the action again. The setting is
    // stored first, so a refresh that reads AutoPreview sees the new value.
    if (iAuto->isChecked() != on) iAuto->setChecked(on);
    if (on && refreshPreview) refreshPreview();
}

bool NPreviewArea::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched->property("tag").toInt() == 104 && webLink)
        webLink();
    // The base class returns false, so the label still receives the click and can open its own
    // link.
    return QObject::eventFilter(watched, event);
}

bool NPreviewArea::acceptsPreviewPanelControl(NQLPanel*)
{
    return true;
}

void NPreviewArea::beginPreviewPanelControl(NQLPanel* panel)
{
    // Preview and panel are made known to each other here. endPreviewPanelControl clears the
    // preview's side, and without a shared preview both do nothing.
    if (NQLPreviewMokt* preview = NQLPreviewMokt::Shared()) {
        preview->setPPreviewPanel(panel);
        panel->setDataSource(preview);
    }
}

void NPreviewArea::endPreviewPanelControl(NQLPanel*)
{
    if (NQLPreviewMokt* preview = NQLPreviewMokt::Shared()) preview->setPPreviewPanel(nullptr);
}
