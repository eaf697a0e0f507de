/*
 * Records log messages while the component is enabled and shows them as rows in a panel found by
 * name in the scene. A message enters through the log listener, becomes a shared record, adds to
 * its type's counter, and is then drawn as a row if the panel is open or announced in the
 * notification if it is closed. Opening the panel or changing the filter rebuilds the rows from
 * the records. Record list, counters and filter must agree, since a new row's place is worked out
 * from the counters alone. Waking has to finish the set-up before the pool can be made.
 */
#include "console/Tallyglass.h"

#include "platform/core/Clipboard.h"
#include "platform/core/Engine.h"
#include "platform/core/FieldReflection.h"
#include "platform/render/Graphics.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"

namespace {

// Rows made up front, not a ceiling: the pool is created growable, so with 301 rows in use the
// next visible record makes another.
constexpr int kPoolSize = 301;

// A direct child by its exact name, active or not; a missing one ends the set-up.
inv::SceneObject& child(inv::SceneObject& parent, const char* name) {
    // Looks one level down only, and the first of several children with the same name wins.
    for (inv::Transform* t : parent.transform().children())
        if (t->sceneObject().name() == name) return t->sceneObject();
    throw inv::NullReferenceError("the console has no \"" + std::string(name) + "\" under \"" + parent.name() + "\"");
}

template <class T>
T* part(inv::SceneObject& object) {
    // Null when the object has no such component, so callers either check the result or pass it
    // through required().
    return object.getComponent<T>();
}

template <class T>
T& required(T* value, const char* what) {
    // Turns a missing piece of a row into an error that names it, instead of a null dereference
    // further on.
    if (!value) throw inv::NullReferenceError(std::string("a console row needs ") + what);
    return *value;
}

} // namespace

// ---- set-up and panels ----

void Tallyglass::onWake() {
    // The set-up first: the pool's parent is the log container that it finds.
    SearchAndSetupComponents();
    // Without a row template there is nothing to draw rows from: the console is set aside (it keeps
    // counting and notifying, and opening it does nothing), and says so once, here.
    if (!_logTemplate.get()) throw inv::NullReferenceError("the console has no row template (_logTemplate): it will not open");
    // Built last: ToggleContent and RedrawConsoleLogs take a null pool as the sign that the
    // console cannot open.
    _logsPool = std::make_unique<SceneObjectPool>(_logTemplate.get(), &_logContainer->sceneObject().transform(),
                                                  kPoolSize, true);
}

void Tallyglass::onEnable() {
    // The held listener doubles as the "subscribed" flag, so enabling twice cannot record each
    // message twice.
    if (!listener_) {
        listener_ = inv::Log::addListener([this](const std::string& condition, const std::string& stackTrace,
                                                 inv::LogType type) { OnLogMessageReceived(condition, stackTrace, type); });
    }
    UpdateLogCount();
}

void Tallyglass::onDisable() {
    if (listener_) inv::Log::removeListener(*listener_);
    // Emptied after removal so that onDestroy, coming later, does not remove the same listener
    // again. Messages logged from here until the next enable are not recorded.
    listener_.reset();
    UpdateLogCount();
}

void Tallyglass::onDestroy() {
    if (listener_) inv::Log::removeListener(*listener_);
    listener_.reset();
}

void Tallyglass::SearchAndSetupComponents() {
    // An event system already in the scene is kept; one is created only when none is found.
    if (!inv::findObjectOfType<inv::EventSystem>()) {
        inv::SceneObject& o = inv::Engine::current().createObject(_defaultEventSystemName);
        o.addComponent<inv::EventSystem>();
        o.addComponent<inv::StandardInputModule>();
    }
    if (!_resources) throw inv::NullReferenceError("TallyglassResources is null!");

    // From here the scene's object names are part of the contract: child() throws on the first one
    // that is missing, which leaves setUp_ false.
    inv::SceneObject& canvas = child(sceneObject(), "Canvas");
    inv::SceneObject& console = child(canvas, "Console");
    _consoleContent = &console;
    inv::SceneObject& mainContent = child(console, "MainContent");
    _mainScrollView = part<inv::ScrollView>(mainContent);
    _logContainer = _mainScrollView ? _mainScrollView->content.get() : nullptr;
    inv::SceneObject& firstTopBar = child(child(console, "TopBar"), "FirstTopBar");
    InfoCounter = part<inv::Text>(child(child(firstTopBar, "ToggleInfoButton"), "Counter"));
    WarningCounter = part<inv::Text>(child(child(firstTopBar, "ToggleWarningButton"), "Counter"));
    ErrorCounter = part<inv::Text>(child(child(firstTopBar, "ToggleErrorButton"), "Counter"));
    inv::SceneObject& stackTrace = child(console, "StackTrace");
    _stackTrace = &stackTrace;
    inv::SceneObject& stackTraceTopBar = child(stackTrace, "TopBar");
    _stackTraceIcon = part<inv::Image>(child(stackTraceTopBar, "Icon"));
    _stackTraceName = part<inv::Text>(child(stackTraceTopBar, "Name"));
    inv::SceneObject& content = child(child(child(stackTrace, "ScrollRect"), "Viewport"), "Content");
    _stackTraceContent = part<inv::LayoutRect>(content);
    _stackTraceContentText = part<inv::InputField>(child(content, "TextField"));
    inv::SceneObject& notification = child(canvas, "Notification");
    _notification = &notification;
    inv::SceneObject& notificationImage = child(notification, "NotificationImage");
    _notificationImage = part<inv::Image>(notificationImage);
    _notificationText = part<inv::Text>(child(notificationImage, "NotificationText"));

    inv::Button* notificationButton = part<inv::Button>(notification);
    if (!notificationButton) throw inv::NullReferenceError("the console's notification has no button");
    // The notification and the toggle button lead to the same switch, so either one opens the
    // panel.
    notificationButton->onClick.addListener([this] { ToggleContent(); });
    _toggleButton->onClick.addListener([this] { ToggleContent(); });
    _toggleButton->sceneObject().setActive(true);
    // Set only once all lookups have succeeded, and before the call below, which would otherwise
    // return without writing the counters.
    setUp_ = true;
    UpdateLogCount();
}

bool Tallyglass::isOpen() const {
    // Before the set-up has found the panel the handle is empty, which counts as closed.
    inv::SceneObject* panel = _consoleContent.get();
    return panel && panel->activeInHierarchy();
}

void Tallyglass::ToggleContent() {
    if (!_logsPool) return; // set aside when it woke
    if (isOpen()) HideConsoleContent();
    else ShowConsoleContent();
}

void Tallyglass::ShowConsoleContent() {
    // Active before the redraw: the pool hands out the rows not active in the hierarchy, and while
    // the panel is inactive every row counts as such.
    _consoleContent->setActive(true);
    // Messages that arrived while the panel was closed were recorded but not drawn, so the rows
    // are rebuilt on each opening.
    RedrawConsoleLogs();
    _notification->setActive(false);
    _toggleButton->sceneObject().setActive(false);
}

void Tallyglass::HideConsoleContent() {
    // This also gives the rows back: each active one leaves the active hierarchy, and its watch
    // tells the pool that it is free.
    _consoleContent->setActive(false);
    _toggleButton->sceneObject().setActive(true);
}

void Tallyglass::OnClickCloseButton() { HideConsoleContent(); }

void Tallyglass::OnScrollLockButton(inv::Image* scrollImage) {
    ScrollLocked = !ScrollLocked;
    if (!scrollImage) throw inv::NullReferenceError("the scroll-lock button passes no image");
    scrollImage->sprite = ScrollLocked ? _resources->DefaultStyle.ScrollLocked : _resources->DefaultStyle.ScrollUnlocked;
}

// Copies what ShowStackTrace last put in the field, message name included, not the record itself.
void Tallyglass::OnStackTraceCopyButton() { inv::Clipboard::setText(_stackTraceContentText->text()); }

// ---- intake, counters and filters ----

bool Tallyglass::passesFilter(TallyglassLogType type) const {
    // The filter holds the bits of the types shown, and a type passes when none of its bits is
    // missing. A type of 2 against a filter of 5 leaves 2, so it is hidden; against 7 it leaves 0
    // and is shown.
    return (static_cast<std::uint32_t>(type) & ~_logFilter) == 0;
}

void Tallyglass::dropOldestRecords() {
    // Dropping a tenth at a time spreads the cost of the redraw: a limit of 1000, say, would mean
    // one drop per 100 messages.
    const std::size_t drop = kRecordLimit / 10;
    for (std::size_t i = 0; i < drop && !_logs.empty(); ++i) {
        // Counted down before the pop, while the front record can still be read. Each counter must
        // equal the number of its records in the list.
        --_logCounters[_logs.front()->LogType()];
        _logs.pop_front();
    }
    // The rows on display shift up by the records that went.
    if (isOpen()) RedrawConsoleLogs();
}

void Tallyglass::OnLogMessageReceived(const std::string& condition, const std::string& stackTrace, inv::LogType type) {
    // Has to come before the position is summed, because dropping lowers the counters and moves
    // the rows up.
    if (_logs.size() >= kRecordLimit) dropOldestRecords();
    auto log = std::make_shared<const TallyglassLog>(type, condition, stackTrace);
    _logs.push_back(log);
    std::uint32_t position = 0;
    // The shown types' counts add up to the number of rows already listed, which is the new row's
    // index. With 4 infos, 2 hidden warnings and 1 error, the next row gets 5. Counting the new
    // message first would leave a gap of one row.
    for (const auto& [kind, count] : _logCounters)
        if (passesFilter(kind)) position += count;
    ++_logCounters[log->LogType()];
    // A set-up that failed has no interface to show anything in: the message is kept and counted.
    if (!setUp_) return;
    if (passesFilter(log->LogType()) && isOpen()) DrawConsoleLog(log, position);
    // Follows the drawing, so the container already has its new height when the view is moved.
    if (!ScrollLocked) _mainScrollView->setVerticalNormalizedPosition(0);
    ShowInGameNotification(*log);
    UpdateLogCount();
}

void Tallyglass::UpdateLogCount() {
    if (!setUp_) return;
    InfoCounter->setText(GetCounterText(_logCounters[TallyglassLogType::Info]));
    WarningCounter->setText(GetCounterText(_logCounters[TallyglassLogType::Warning]));
    ErrorCounter->setText(GetCounterText(_logCounters[TallyglassLogType::Error]));
}

// 99 is still written out; from 100 on the label stays at "99+".
std::string Tallyglass::GetCounterText(std::uint32_t value) { return value > 99 ? "99+" : std::to_string(value); }

void Tallyglass::OnClickInfoButton(inv::Image* image) { ToggleLogTypeButton(image, TallyglassLogType::Info); }
void Tallyglass::OnClickWarningButton(inv::Image* image) { ToggleLogTypeButton(image, TallyglassLogType::Warning); }
void Tallyglass::OnClickErrorButton(inv::Image* image) { ToggleLogTypeButton(image, TallyglassLogType::Error); }

void Tallyglass::ToggleLogTypeButton(inv::Image* image, TallyglassLogType type) {
    const bool shown = ChangeFilter(type);
    if (!image) throw inv::NullReferenceError("the filter button passes no image");
    image->color = shown ? inv::Color{1, 1, 1, 1} : inv::Color{0.5f, 0.5f, 0.5f, 1};
}

bool Tallyglass::ChangeFilter(TallyglassLogType type) {
    const auto bits = static_cast<std::uint32_t>(type);
    // Switches a type off only if all its bits are on; a partly set one is completed instead.
    if ((_logFilter & bits) == bits) _logFilter &= ~bits;
    else _logFilter |= bits;
    // A full rebuild, since hiding or showing a type moves the rows after it and changes their
    // striping.
    RedrawConsoleLogs();
    return passesFilter(type);
}

void Tallyglass::OnClickClearButton() {
    ClearDisplayedLogs();
    _logs.clear();
    // The entries stay and only their counts go to zero, to match the emptied list; otherwise the
    // next message would be placed below rows that no longer exist.
    for (auto& [kind, count] : _logCounters) count = 0;
    UpdateLogCount();
}

void Tallyglass::RedrawConsoleLogs() {
    if (!_logsPool) return;
    ClearDisplayedLogs();
    std::uint32_t position = 0;
    // The position advances for shown records only, so hidden ones leave no gaps: with the second
    // of three hidden, the others take rows 0 and 1.
    for (const Record& log : _logs)
        if (passesFilter(log->LogType())) DrawConsoleLog(log, position++);
}

// ---- rows, notification and stack-trace view ----

void Tallyglass::DrawConsoleLog(const Record& log, std::uint32_t counter) {
    // The row comes back inactive and still counts as free until it is activated below; a second
    // request before that would return the same row.
    inv::SceneObject& row = required(_logsPool->GetSceneObject(), "a row from the pool");
    row.transform().setParent(&_logContainer->sceneObject().transform(), true);
    inv::Button& button = required(row.getComponent<inv::Button>(), "a button");
    // A new event: nothing of the template or of the row's earlier use survives.
    button.onClick = inv::Event{};
    // The listener holds the console by handle, so a click after the console has gone does
    // nothing. It shares ownership of the record, which therefore outlives a clear or a drop for
    // as long as the listener exists.
    inv::Ref<Tallyglass> self(this);
    button.onClick.addListener([self, log] {
        if (Tallyglass* console = self.get()) console->ShowStackTrace(*log);
    });
    const TallyglassStyle& style = _resources->DefaultStyle;
    // Striping goes by place on display, not by record, so neighbouring rows still alternate when
    // a filter hides some.
    required(row.getComponent<inv::Image>(), "a background image").color =
        counter % 2 == 0 ? style.FirstColor : style.SecondColor;
    required(part<inv::Image>(child(row, "Icon")), "an icon image").sprite =
        _resources->GetIconSpriteFromLogType(log->LogType());
    required(part<inv::Text>(child(row, "Content")), "a content label").setText(log->Name());
    required(part<inv::Text>(child(row, "Caster")), "a caster label").setText(log->Caster());
    inv::LayoutRect& rect = required(row.getComponent<inv::LayoutRect>(), "a layout rectangle");
    const inv::Vec2 s = rect.sizeDelta;
    const float i = static_cast<float>(counter);
    rect.anchoredPosition = {0, 0};
    // Offset to the row's centre: half a row plus one row for each one before it. At height 20,
    // row 3 lies at -(10 + 60) = -70.
    rect.anchoredPosition = inv::Vec2{0, 0} - inv::Vec2{s.x * 0.5f + s.x * i, s.y * 0.5f + s.y * i};
    row.setActive(true);
    // The container grows by one row per draw, so three rows of height 20 make 60. This holds only
    // because ClearDisplayedLogs resets it to zero before a rebuild.
    _logContainer->sizeDelta = _logContainer->sizeDelta + s;
}

void Tallyglass::ClearDisplayedLogs() {
    // Switching rows off is what returns them to the pool, whose search then restarts at the
    // lowest freed row. It reaches every direct child of the container, whether or not the pool
    // made it.
    for (inv::Transform* t : _logContainer->sceneObject().transform().children()) t->sceneObject().setActive(false);
    _logContainer->sizeDelta = {0, 0};
}

void Tallyglass::ShowInGameNotification(const TallyglassLog& log) {
    if (isOpen()) return;
    _notification->setActive(true);
    _notificationImage->color = _resources->GetColorFromLogType(log.LogType());
    _notificationText->setText(log.Name());
}

void Tallyglass::ShowStackTrace(const TallyglassLog& log) {
    _stackTraceIcon->sprite = _resources->GetIconSpriteFromLogType(log.LogType());
    _stackTraceContentText->setText(log.Name() + "\n" + log.Details());
    // Measured after the text is set, as the height depends on it; the width is left as it was.
    _stackTraceContent->sizeDelta = {_stackTraceContent->sizeDelta.x, _stackTraceContentText->preferredHeight()};
    _stackTraceName->setText(log.Name());
    _stackTrace->setActive(true);
}

void Tallyglass::describe(inv::ComponentTypeBuilder<Tallyglass>& type) {
    // The registered names are plain strings, so renaming a member in C++ does not change the name
    // it is registered under.
    type.field("ScrollLocked", &Tallyglass::ScrollLocked)
        .field("_resources", &Tallyglass::_resources)
        .field("_logTemplate", &Tallyglass::_logTemplate)
        .field("_toggleButton", &Tallyglass::_toggleButton)
        .method("OnClickCloseButton", &Tallyglass::OnClickCloseButton)
        .method("OnScrollLockButton", &Tallyglass::OnScrollLockButton)
        .method("OnStackTraceCopyButton", &Tallyglass::OnStackTraceCopyButton)
        .method("OnClickClearButton", &Tallyglass::OnClickClearButton)
        .method("OnClickInfoButton", &Tallyglass::OnClickInfoButton)
        .method("OnClickWarningButton", &Tallyglass::OnClickWarningButton)
        .method("OnClickErrorButton", &Tallyglass::OnClickErrorButton);
}
