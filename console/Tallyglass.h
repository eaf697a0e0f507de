#pragma once
// The developer's in-game log console. It hears every log message through the log event while
// it is enabled, keeps each with its stack trace, counts them by kind, shows them as rows in a
// panel that opens and closes, notifies of the latest message while closed, and shows a pressed
// row's whole stack trace with a copy to the clipboard. Its interface hangs under its own object
// (resources/Prefabs/Console.json), found by child names when it wakes.

#include "console/SceneObjectPool.h"
#include "console/TallyglassLog.h"
#include "console/TallyglassResources.h"
#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/core/Log.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace inv {
class Button;
class Image;
class InputField;
class LayoutRect;
class ScrollView;
class SceneObject;
class Text;
}

class Tallyglass final : public inv::Component {
public:
    bool ScrollLocked = false;

    // The most records kept: past it the oldest tenth goes at once, so a game that logs every
    // frame for hours stays within bounds (and a full redraw is not paid on every message).
    static constexpr std::size_t kRecordLimit = 100000;

    void onWake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // Bound to controls of the console's interface in the scene data.
    void OnClickCloseButton();
    void OnScrollLockButton(inv::Image* scrollImage);
    void OnStackTraceCopyButton();
    void OnClickClearButton();
    void OnClickInfoButton(inv::Image* image);
    void OnClickWarningButton(inv::Image* image);
    void OnClickErrorButton(inv::Image* image);

    // For tests and the benchmark.
    std::size_t recordCount() const { return _logs.size(); }
    const TallyglassLog& record(std::size_t index) const { return *_logs.at(index); }
    std::uint32_t counter(TallyglassLogType type) const { return _logCounters.at(type); }
    std::uint32_t filter() const { return _logFilter; }
    const SceneObjectPool* pool() const { return _logsPool.get(); }
    bool isOpen() const;

    static void describe(inv::ComponentTypeBuilder<Tallyglass>& type);

private:
    using Record = std::shared_ptr<const TallyglassLog>;

    // Set-up and panels.
    void SearchAndSetupComponents();
    void ToggleContent();
    void ShowConsoleContent();
    void HideConsoleContent();

    // Intake, counters and filters.
    void OnLogMessageReceived(const std::string& condition, const std::string& stackTrace, inv::LogType type);
    void UpdateLogCount();
    static std::string GetCounterText(std::uint32_t value);
    void ToggleLogTypeButton(inv::Image* image, TallyglassLogType type);
    bool ChangeFilter(TallyglassLogType type);
    void RedrawConsoleLogs();
    bool passesFilter(TallyglassLogType type) const;
    void dropOldestRecords();

    // Rows, notification and stack-trace view.
    void DrawConsoleLog(const Record& log, std::uint32_t counter);
    void ClearDisplayedLogs();
    void ShowInGameNotification(const TallyglassLog& log);
    void ShowStackTrace(const TallyglassLog& log);

    static inline const std::string _defaultEventSystemName = "DefaultEventSystem";
    std::map<TallyglassLogType, std::uint32_t> _logCounters{
        {TallyglassLogType::Info, 0}, {TallyglassLogType::Warning, 0}, {TallyglassLogType::Error, 0}};
    std::shared_ptr<TallyglassResources> _resources;
    inv::Ref<inv::SceneObject> _logTemplate;
    inv::Ref<inv::Button> _toggleButton;
    inv::Ref<inv::LayoutRect> _logContainer;
    inv::Ref<inv::SceneObject> _consoleContent;
    inv::Ref<inv::ScrollView> _mainScrollView;
    inv::Ref<inv::Text> InfoCounter;
    inv::Ref<inv::Text> WarningCounter;
    inv::Ref<inv::Text> ErrorCounter;
    inv::Ref<inv::SceneObject> _stackTrace;
    inv::Ref<inv::Image> _stackTraceIcon;
    inv::Ref<inv::LayoutRect> _stackTraceContent;
    inv::Ref<inv::InputField> _stackTraceContentText;
    inv::Ref<inv::Text> _stackTraceName;
    inv::Ref<inv::SceneObject> _notification;
    inv::Ref<inv::Text> _notificationText;
    inv::Ref<inv::Image> _notificationImage;
    std::unique_ptr<SceneObjectPool> _logsPool;
    // Shared with the click listeners of the rows drawn for them, so a row opens its own record
    // however the list moves afterwards.
    std::deque<Record> _logs;
    std::uint32_t _logFilter = 7;

    bool setUp_ = false; // the set-up found every part
    std::optional<inv::Log::ListenerId> listener_;
};
