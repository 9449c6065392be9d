#include "preview/web/web_page_view.h"

#include "preview/prepare/viewer_bundle.h"
#include "preview/web/content_filter.h"
#include "preview/web/local_page_scheme.h"
#include "preview/web/web_page_scripts.h"

#include "core/format.h"

#include <webkit2/webkit2.h>
#include <wx/nativewin.h>
#include <wx/settings.h>
#include <wx/timer.h>
#include <wx/webview.h>
#include <wx/weakref.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tsl {
namespace {

// How long a load waits for the network filter. Compiling it takes milliseconds; should
// WebKit hang, the page still loads, kept local by its policy and the navigation rules.
constexpr int filterWaitMs = 3000;
// How long the keys typed after an Esc wait for the page to pass the Esc on.
constexpr int escapeWaitMs = 1000;

bool environmentSwitch(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

std::string textOf(WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_string(value)) return {};
  gchar* text = jsc_value_to_string(value);
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

// The program's toolkit runs without OpenGL, so WebKit draws its pages without the graphics
// device whatever it is told; its renderer that passes drawn pages between processes as graphics
// buffers still makes an OpenGL context at WebKit's start, on the GUI thread, which costs
// hundreds of milliseconds with the software driver. For that start the renderer is switched
// off (pages then come as shared memory, as they would anyway). The program's start set the
// variable to "0", WebKit's default, before any thread ran: it is only overwritten here, which
// never moves the environment under another thread's feet, and set back once WebKit has read
// it, so that programs started from here get "0". A user's own value stands.
class DmaBufRendererOffForStart {
 public:
  DmaBufRendererOffForStart() {
    const char* value = std::getenv(kName);
    switched_ = value != nullptr && std::strcmp(value, "0") == 0;
    if (switched_) ::setenv(kName, "1", 1);
  }
  ~DmaBufRendererOffForStart() {
    if (switched_) ::setenv(kName, "0", 1);
  }
  DmaBufRendererOffForStart(const DmaBufRendererOffForStart&) = delete;
  DmaBufRendererOffForStart& operator=(const DmaBufRendererOffForStart&) = delete;

 private:
  static constexpr const char* kName = "WEBKIT_DISABLE_DMABUF_RENDERER";
  bool switched_ = false;
};

// Held from the first slice of WebKit's start until the first page's first load.
std::optional<DmaBufRendererOffForStart>& rendererOffForStart() {
  static std::optional<DmaBufRendererOffForStart> held;
  return held;
}

bool engineStarted = false;

void holdRendererOffForStart() {
  if (!std::exchange(engineStarted, true)) rendererOffForStart().emplace();
}

// A download writes a file where the user never chose, from a request that neither a page's
// policy nor its content rules see: every one is cancelled as it starts, whatever began it (a
// link's download attribute, a menu item).
void refuseDownloads() {
  static bool refusing = false;
  if (std::exchange(refusing, true)) return;
  g_signal_connect(webkit_web_context_get_default(), "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                     // Should the cancel come too late for the request, no place is ever given to save to.
                     g_signal_connect(
                         download, "decide-destination",
                         G_CALLBACK(+[](WebKitDownload* refused, gchar*, gpointer) -> gboolean {
                           webkit_download_cancel(refused);
                           return TRUE;
                         }),
                         nullptr);
                     webkit_download_cancel(download);
                   }),
                   nullptr);
}

class WebPageView final : public WebPage {
 public:
  WebPageView(wxWindow* window, WebKitWebView* view, WebPageEvents events)
      : window_(window), view_(view), events_(std::move(events)) {
    g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    configure();
    // A load asked for in the turn that made the page starts in a later one: the first load
    // launches the page's process, as long again as making the view.
    madeThisTurn_ = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<WebPageView*>(data);
          self->madeThisTurn_ = 0;
          if (!self->pendingUrl_.empty()) self->startWhenFilterSettled();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    LocalOnlyContentFilter& filter = LocalOnlyContentFilter::instance();
    if (filter.settled())
      addFilter();
    else
      filter.whenSettled(this, [this] {
        addFilter();
        if (waitingForFilter_) startLoad();
      });
    escapeTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (escapeOnItsWay_) releaseHeldKeys();
    });
    filterTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (waitingForFilter_) startLoad();
    });
  }

  ~WebPageView() override {
    if (madeThisTurn_ != 0) g_source_remove(madeThisTurn_);
    for (GdkEvent* event : held_) gdk_event_free(event);
    for (GdkEvent* event : pageKeys_) gdk_event_free(event);
    LocalOnlyContentFilter::instance().forget(this);
    filterTimer_.Stop();
    escapeTimer_.Stop();
    if (view_ == nullptr) return;
    for (const auto& [object, id] : signals_) g_signal_handler_disconnect(object, id);
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }

  wxWindow* window() override { return window_.get(); }

  void load(const std::string& url, WebPageDocument document) override {
    pendingUrl_ = url;
    document_ = std::move(document);
    if (madeThisTurn_ == 0) startWhenFilterSettled();
  }

  void setDocument(WebPageDocument document) override {
    document_ = std::move(document);
    // A load still to start sets it itself.
    if (view_ != nullptr && pendingUrl_.empty()) setLocalPageDocument(view_, document_);
  }

  void runPageScript(const std::string& script) override { run(script, nullptr); }
  void runProgramScript(const std::string& script) override { run(script, programScriptWorld); }

  void focus() override {
    // The toolkit's window around the page is a container that cannot take the focus itself,
    // and its own focus call moves into the page only while the window is active. A page not
    // yet drawn keeps its keys from the user, who cannot see it: they stay with the program,
    // which the box around the page then holds the keyboard for. Left with nothing focused,
    // the window would drop every key typed until the page is drawn.
    focusWhenDrawn_ = drawingHeld_;
    if (view_ == nullptr) return;
    if (!drawingHeld_) {
      gtk_widget_grab_focus(GTK_WIDGET(view_));
      return;
    }
    if (GtkWidget* box = gtk_widget_get_parent(GTK_WIDGET(view_))) {
      gtk_widget_set_can_focus(box, TRUE);
      gtk_widget_grab_focus(box);
      logDebug("web page: its keys wait with the program until it is drawn");
    }
  }

  void holdDrawing(bool hold) override {
    if (hold == drawingHeld_) return;
    drawingHeld_ = hold;
    if (hold || view_ == nullptr) return;
    gtk_widget_queue_draw(GTK_WIDGET(view_));
    if (GtkWidget* box = gtk_widget_get_parent(GTK_WIDGET(view_)))
      gtk_widget_set_can_focus(box, FALSE);
    if (std::exchange(focusWhenDrawn_, false)) {
      gtk_widget_grab_focus(GTK_WIDGET(view_));
      // The keys the program left while the page was held were the page's: they reach it now,
      // in the order they were typed.
      for (GdkEvent* event : std::exchange(pageKeys_, {})) {
        gdk_event_put(event);
        gdk_event_free(event);
      }
    }
  }

  void setZoom(double factor) override {
    if (view_ != nullptr) webkit_web_view_set_zoom_level(view_, factor);
  }
  double zoom() const override {
    return view_ != nullptr ? webkit_web_view_get_zoom_level(view_) : 1.0;
  }

 private:
  void configure() {
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    // Nothing a preview needs, and each a way in for a hostile page or a cost for every view.
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, TRUE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(
        settings, environmentSwitch("TSL_WEB_INSPECTOR") ? TRUE : FALSE);
    webkit_settings_set_enable_javascript_markup(settings, FALSE);
    // A looked-up host name is a request the content rules never see. This WebKit may ignore
    // the setting (it is deprecated); it is asked all the same.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    webkit_settings_set_enable_dns_prefetching(settings, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS

    // The toolkit's own answers to these would open windows or report navigations we do not
    // want; this page makes every such decision itself.
    for (const char* name : {"decide-policy", "create"}) {
      g_signal_handlers_block_matched(view_, G_SIGNAL_MATCH_ID,
                                      g_signal_lookup(name, WEBKIT_TYPE_WEB_VIEW), 0, nullptr,
                                      nullptr, nullptr);
    }
    connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy));
    connect(view_, "create", G_CALLBACK(onCreate));
    connect(view_, "context-menu", G_CALLBACK(onContextMenu));
    connect(view_, "load-changed", G_CALLBACK(onLoadChanged));
    connect(view_, "load-failed", G_CALLBACK(onLoadFailed));
    connect(view_, "web-process-terminated", G_CALLBACK(onProcessEnded));
    // The page takes every press itself, so the toolkit's window around it never hears of one.
    connect(view_, "button-press-event", G_CALLBACK(onButtonPress));
    // Ahead of WebKit's own drawing, which runs after every handler.
    connect(view_, "draw", G_CALLBACK(onDraw));
    connect(view_, "key-press-event", G_CALLBACK(onKey));
    connect(view_, "key-release-event", G_CALLBACK(onKey));
    // Ahead of WebKit's own handling of drags, which runs after every handler.
    connect(view_, "drag-motion", G_CALLBACK(onDragMotion));
    connect(view_, "drag-drop", G_CALLBACK(onDragDrop));
    connect(view_, "drag-leave", G_CALLBACK(onDragLeave));
    // After the program's own handler of the box, which hears the keys while the page is held.
    if (GtkWidget* box = gtk_widget_get_parent(GTK_WIDGET(view_))) {
      for (const char* signal : {"key-press-event", "key-release-event"})
        signals_.emplace_back(box,
                              g_signal_connect_after(box, signal, G_CALLBACK(onKeyLeft), this));
    }

    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
    webkit_user_content_manager_register_script_message_handler_in_world(content, keyMessageHandler,
                                                                         programScriptWorld);
    webkit_user_content_manager_register_script_message_handler(content, pageMessageHandler);
    connect(content, (std::string("script-message-received::") + keyMessageHandler).c_str(),
            G_CALLBACK(onKeyMessage));
    connect(content, (std::string("script-message-received::") + pageMessageHandler).c_str(),
            G_CALLBACK(onPageMessage));
    addScripts(false);
  }

  void connect(gpointer object, const char* signal, GCallback callback) {
    signals_.emplace_back(object, g_signal_connect(object, signal, callback, this));
  }

  void addFilter() {
    WebKitUserContentFilter* filter = LocalOnlyContentFilter::instance().filter();
    if (view_ == nullptr || filter == nullptr) return;
    webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(view_), filter);
  }

  // The scripts of the next document: whether it owns the plain zoom keys is known per load.
  void addScripts(bool pageOwnsZoom) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
    webkit_user_content_manager_remove_all_scripts(content);
    const std::string keys = keyScript(pageOwnsZoom);
    WebKitUserScript* key = webkit_user_script_new_for_world(
        keys.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, programScriptWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, key);
    webkit_user_script_unref(key);
    const std::string pageScript(pageWorldScript());
    WebKitUserScript* page =
        webkit_user_script_new(pageScript.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, page);
    webkit_user_script_unref(page);
  }

  void startWhenFilterSettled() {
    if (LocalOnlyContentFilter::instance().settled()) return startLoad();
    if (!waitingForFilter_) filterTimer_.StartOnce(filterWaitMs);
    waitingForFilter_ = true;
  }

  void startLoad() {
    waitingForFilter_ = false;
    filterTimer_.Stop();
    if (view_ == nullptr || pendingUrl_.empty()) return;
    const std::string url = std::exchange(pendingUrl_, {});
    setLocalPageDocument(view_, document_);
    // Only the program's own page runs its scripts; a previewed page runs none, not even
    // inline handlers. The program's scripts run either way.
    webkit_settings_set_enable_javascript_markup(webkit_web_view_get_settings(view_),
                                                 document_.pageScripts ? TRUE : FALSE);
    addScripts(document_.pageScripts);
    webkit_web_view_load_uri(view_, url.c_str());
    // The first load has launched the page's process, with the switch in its environment;
    // programs started from here get the default again.
    rendererOffForStart().reset();
  }

  void run(const std::string& script, const char* world) {
    if (view_ == nullptr) return;
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                        world, nullptr, nullptr, nullptr, nullptr);
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebPageView*>(data);
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string url = uri != nullptr ? uri : "";
        if (self->events_.navigating && self->events_.navigating(url))
          webkit_policy_decision_use(decision);
        else
          webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        // What the view cannot show is never saved as a download.
        if (webkit_response_policy_decision_is_mime_type_supported(
                WEBKIT_RESPONSE_POLICY_DECISION(decision)))
          webkit_policy_decision_use(decision);
        else
          webkit_policy_decision_ignore(decision);
        return TRUE;
      default:  // a new window: a preview never opens one
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
  }

  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  // WebKit's own menu offers to open a link, image or frame (in this page or a new window) and
  // to download it: each a request to whatever host the page names, past the page's rules, or a
  // file written where the user never chose. Only what copies, edits or selects stays.
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                WebKitHitTestResult*, gpointer) {
    keepOnlySafeItems(menu);
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;  // TRUE: no menu at all
  }

  static bool safeMenuAction(WebKitContextMenuAction action) {
    switch (action) {
      case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
      case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
      case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
        return true;
      case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
        return environmentSwitch("TSL_WEB_INSPECTOR");
      default:
        return false;
    }
  }

  // Removes every other item, then the separators left at either end or next to another.
  static void keepOnlySafeItems(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuItem*> doomed;
    for (GList* at = webkit_context_menu_get_items(menu); at != nullptr; at = at->next) {
      auto* item = static_cast<WebKitContextMenuItem*>(at->data);
      if (!webkit_context_menu_item_is_separator(item) &&
          !safeMenuAction(webkit_context_menu_item_get_stock_action(item)))
        doomed.push_back(item);
    }
    for (WebKitContextMenuItem* item : doomed) webkit_context_menu_remove(menu, item);
    doomed.clear();
    std::vector<WebKitContextMenuItem*> kept;
    for (GList* at = webkit_context_menu_get_items(menu); at != nullptr; at = at->next) {
      auto* item = static_cast<WebKitContextMenuItem*>(at->data);
      if (webkit_context_menu_item_is_separator(item) &&
          (kept.empty() || webkit_context_menu_item_is_separator(kept.back())))
        doomed.push_back(item);
      else
        kept.push_back(item);
    }
    if (!kept.empty() && webkit_context_menu_item_is_separator(kept.back()))
      doomed.push_back(kept.back());
    for (WebKitContextMenuItem* item : doomed) webkit_context_menu_remove(menu, item);
  }

  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebPageView*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
      self->loadFailed_ = false;
      return;
    }
    if (event != WEBKIT_LOAD_FINISHED || self->loadFailed_) return;
    const gchar* uri = webkit_web_view_get_uri(view);
    const std::string url = uri != nullptr ? uri : "";
    if (url.empty() || url == "about:blank") return;
    if (auto loaded = self->events_.loaded) loaded(url);
  }

  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                               gpointer data) {
    auto* self = static_cast<WebPageView*>(data);
    self->loadFailed_ = true;
    const std::string url = uri != nullptr ? uri : "";
    // A vetoed navigation and a load cut short by the next one are no failures of a page.
    const bool vetoed =
        error != nullptr &&
        ((error->domain == WEBKIT_POLICY_ERROR &&
          error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED));
    if (auto failed = self->events_.failed; failed && !vetoed && url != "about:blank")
      failed(url, error != nullptr && error->message ? error->message : "");
    return TRUE;  // no error page of WebKit's own
  }

  // A page whose process ended (a crash, or WebKit ending it for its memory) is blank and stays
  // so: it is reported as failed rather than left on screen as if shown.
  static void onProcessEnded(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                             gpointer data) {
    auto* self = static_cast<WebPageView*>(data);
    const gchar* uri = webkit_web_view_get_uri(view);
    const std::string url = uri != nullptr ? uri : "";
    auto failed = self->events_.failed;
    if (url.empty() || url == "about:blank" || !failed) return;
    failed(url, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                    ? "The page needed more memory than it may have."
                    : "The page's process ended.");
  }

  static gboolean onDraw(GtkWidget* widget, cairo_t* cairo, gpointer data) {
    if (!static_cast<WebPageView*>(data)->drawingHeld_) return FALSE;
    const wxColour ground = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    cairo_set_source_rgb(cairo, ground.Red() / 255.0, ground.Green() / 255.0,
                         ground.Blue() / 255.0);
    cairo_rectangle(cairo, 0, 0, gtk_widget_get_allocated_width(widget),
                    gtk_widget_get_allocated_height(widget));
    cairo_fill(cairo);
    return TRUE;  // WebKit's own drawing is not reached
  }

  // WebKit loads what a drop carries in place of the page, and a data: address is let through
  // for a page's frames: dropped from another window it replaced the document, under the
  // file's name, and had WebKit write a record of its origin. The page refuses every drop but
  // those of a drag it began itself (its own text into its find field; a link of its own that
  // WebKit might load is one a click loads as well), and WebKit never hears of the others.
  static bool ownDrag(GtkWidget* widget, GdkDragContext* context) {
    return gtk_drag_get_source_widget(context) == widget;
  }
  static gboolean onDragMotion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                               gpointer data) {
    if (ownDrag(widget, context)) return FALSE;
    if (!std::exchange(static_cast<WebPageView*>(data)->refusingDrop_, true))
      logDebug("web page: a drop from another window refused");
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return TRUE;  // here, and nowhere behind the page either
  }
  static gboolean onDragDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                             gpointer data) {
    if (ownDrag(widget, context)) return FALSE;
    static_cast<WebPageView*>(data)->refusingDrop_ = false;
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
  }
  static void onDragLeave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    if (ownDrag(widget, context)) return;
    static_cast<WebPageView*>(data)->refusingDrop_ = false;
    g_signal_stop_emission_by_name(widget, "drag-leave");
  }

  static gboolean onButtonPress(GtkWidget*, GdkEvent*, gpointer data) {
    if (auto pressed = static_cast<WebPageView*>(data)->events_.pressed) pressed();
    return FALSE;  // the page still gets the press
  }

  // Tab leaves the page at once, before the page sees it: through the page's own handler it
  // reached the program only after a trip through the page's process, and the keys typed after
  // it went to the page meanwhile. Those typed before the program has moved the keyboard are
  // held and then given to wherever it went. Esc, which the page's key script always passes on
  // to the program, still goes through the page, behind the keys typed before it; those typed
  // after it are held until the program has acted on it (a Down typed with the Esc that closes
  // the viewer was lost with the page).
  static gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<WebPageView*>(data);
    if (self->holding_) {
      self->held_.push_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
      return TRUE;
    }
    if (event->type == GDK_KEY_PRESS && event->keyval == GDK_KEY_Escape && self->window_) {
      self->holding_ = true;
      self->escapeOnItsWay_ = true;
      // A page that never answers (its process busy or gone) holds the keys no longer.
      self->escapeTimer_.StartOnce(escapeWaitMs);
      return FALSE;
    }
    const bool tab = event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab ||
                     event->keyval == GDK_KEY_KP_Tab;
    const guint modifiers =
        event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK);
    if (event->type != GDK_KEY_PRESS || !tab || modifiers != 0) return FALSE;
    wxWindow* window = self->window_.get();
    auto message = self->events_.message;
    if (window == nullptr || !message) return FALSE;
    const bool shift =
        (event->state & GDK_SHIFT_MASK) != 0 || event->keyval == GDK_KEY_ISO_Left_Tab;
    self->holding_ = true;
    std::weak_ptr<bool> alive = self->alive_;
    message(shift ? "Tab:shift" : "Tab", false);
    if (!alive.expired()) self->releaseAfterTheProgram();
    return TRUE;
  }

  // Queued after the program's own handling of the key, which message() has queued.
  void releaseAfterTheProgram() {
    std::weak_ptr<bool> alive = alive_;
    if (window_)
      window_->CallAfter([alive, this] {
        if (!alive.expired()) releaseHeldKeys();
      });
  }

  static gboolean onKeyLeft(GtkWidget* box, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<WebPageView*>(data);
    if (!self->drawingHeld_ || !self->focusWhenDrawn_ || !gtk_widget_has_focus(box)) return FALSE;
    self->pageKeys_.push_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
    return TRUE;
  }

  void releaseHeldKeys() {
    holding_ = false;
    escapeOnItsWay_ = false;
    escapeTimer_.Stop();
    for (GdkEvent* event : std::exchange(held_, {})) {
      // The key the program acted on closed the page's window: the keys typed after it are
      // the window's under it, and go through the toolkit now, which passes them on; queued
      // for a window no longer on screen, they would reach no one.
      GdkWindow* top = event->key.window ? gdk_window_get_toplevel(event->key.window) : nullptr;
      if (top && !gdk_window_is_visible(top))
        gtk_main_do_event(event);
      else
        gdk_event_put(event);
      gdk_event_free(event);
    }
  }

  static void onKeyMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                           gpointer data) {
    auto* self = static_cast<WebPageView*>(data);
    const std::string text = textOf(result);
    std::weak_ptr<bool> alive = self->alive_;
    if (auto message = self->events_.message) message(text, false);
    if (!alive.expired() && self->escapeOnItsWay_ && text.starts_with("Escape")) {
      self->escapeOnItsWay_ = false;
      self->releaseAfterTheProgram();
    }
  }

  static void onPageMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                            gpointer data) {
    if (auto message = static_cast<WebPageView*>(data)->events_.message)
      message(textOf(result), true);
  }

  // Its parent destroys the window, maybe before the page.
  wxWeakRef<wxWindow> window_;
  WebKitWebView* view_;
  // The events are called through copies: a handler may destroy this page (the file view that
  // owns it closing on a key), and the function it runs must outlive that.
  WebPageEvents events_;
  WebPageDocument document_;
  std::string pendingUrl_;
  bool waitingForFilter_ = false;
  // The idle source that ends the turn the page was made in; 0 once it has run.
  guint madeThisTurn_ = 0;
  bool loadFailed_ = false;
  wxTimer filterTimer_;
  std::vector<std::pair<gpointer, gulong>> signals_;
  bool holding_ = false;
  // An Esc went to the page; the keys typed after it are held until the page has passed it on.
  bool escapeOnItsWay_ = false;
  wxTimer escapeTimer_;
  std::vector<GdkEvent*> held_;
  bool drawingHeld_ = false;
  bool focusWhenDrawn_ = false;
  // A drag from another window is over the page and has been refused.
  bool refusingDrop_ = false;
  // Keys typed while the page was held that the program did not take, for the page once drawn.
  std::vector<GdkEvent*> pageKeys_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

long long millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// The first view, made in a turn of WebKit's start ahead of the first page: making WebKit's
// first view is the longest step of its start. Held until a page takes it.
WebKitWebView*& spareView() {
  static WebKitWebView* view = nullptr;
  return view;
}

// A view of the default context, owned by the caller.
WebKitWebView* newView() {
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  g_object_ref_sink(view);
  return view;
}

}  // namespace

bool webViewAvailable() {
  static const bool available = wxWebView::IsBackendAvailable(wxWebViewBackendWebKit);
  return available && !environmentSwitch("TSL_NO_WEB_VIEW");
}

bool startWebEngineStep(int step) {
  if (!webViewAvailable()) return false;
  const auto start = std::chrono::steady_clock::now();
  switch (step) {
    case 0:
      // WebKit's own start in this process and its web context: the largest of the slices.
      holdRendererOffForStart();
      webkit_web_context_get_default();
      refuseDownloads();
      logDebug("web engine: context made in {} ms", millisecondsSince(start));
      return true;
    case 1:
      registerLocalPageScheme();
      logDebug("web engine: local pages registered in {} ms", millisecondsSince(start));
      return true;
    case 2:
      // Compiled by WebKit beside the event loop; the first page then need not wait for it.
      LocalOnlyContentFilter::instance();
      logDebug("web engine: content rules asked for in {} ms", millisecondsSince(start));
      return true;
    case 3:
      if (spareView() == nullptr) spareView() = newView();
      logDebug("web engine: first view made in {} ms", millisecondsSince(start));
      return false;
    default:
      return false;
  }
}

std::unique_ptr<WebPage> makeWebPage(WebPageSetup setup) {
  if (setup.parent == nullptr || !webViewAvailable()) return nullptr;
  const auto start = std::chrono::steady_clock::now();
  holdRendererOffForStart();
  refuseDownloads();
  registerLocalPageScheme();
  setViewerBundlePath(setup.bundlePath);
  // WebKit's view is made here rather than by the toolkit's web view, which also loads a
  // blank page into it at once (launching the page's process in the same turn) and starts a
  // bus of its own for a helper in every page's process that nothing here uses. The page's
  // process starts with its first load.
  WebKitWebView* view = std::exchange(spareView(), nullptr);
  const bool spare = view != nullptr;
  if (view == nullptr) view = newView();
  const auto viewMade = std::chrono::steady_clock::now();
  // The toolkit's window is a box around the view, as its own web view's is a scrolled window:
  // the page hears every key first, the toolkit those the page leaves.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
  g_object_unref(view);
  gtk_widget_show(GTK_WIDGET(view));
  // The window takes the box's floating reference and destroys it with itself.
  auto* window = new wxNativeWindow();
  if (!window->Create(setup.parent, wxID_ANY, box)) {
    delete window;
    return nullptr;
  }
  window->Hide();
  auto page = std::make_unique<WebPageView>(window, view, std::move(setup.events));
  logDebug("web engine: page made in {} ms (view {} ms{}, window and settings {} ms)",
           millisecondsSince(start),
           std::chrono::duration_cast<std::chrono::milliseconds>(viewMade - start).count(),
           spare ? ", made ahead" : "", millisecondsSince(viewMade));
  return page;
}

WebKitWebView* webKitViewIn(wxWindow* window) {
  GtkWidget* box = window != nullptr ? window->GetHandle() : nullptr;
  if (box == nullptr || !GTK_IS_CONTAINER(box)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(box));
  WebKitWebView* view = children != nullptr && WEBKIT_IS_WEB_VIEW(children->data)
                            ? WEBKIT_WEB_VIEW(children->data)
                            : nullptr;
  g_list_free(children);
  return view;
}

}  // namespace tsl
