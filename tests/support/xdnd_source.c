/* A window of another X client that lets files be dragged out of it, as a file manager or a
 * mail client of the desktop does: a drag started on it offers the URIs given on the command
 * line as text/uri-list, exactly as given (so a test can send names with any escapes, and URIs
 * that are not local files), with copy and move allowed.
 *
 *   tsl_xdnd_source X Y URI...
 *
 * The window is 160x120 at (X, Y). What happens is written to standard output, one line each,
 * so that a test can wait for it instead of sleeping:
 *   "mapped"        the window is on the screen
 *   "begin"         a drag started
 *   "action N"      the drop target under the pointer now offers GdkDragAction N (0 refuses)
 *   "sent"          the target read the URIs
 *   "end"           the drag is over
 */
#include <gtk/gtk.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static GString* uri_list;

static void say(const char* line) {
  fputs(line, stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

static void on_action_changed(GdkDragContext* context, GdkDragAction action, gpointer data) {
  (void)context;
  (void)data;
  char line[32];
  snprintf(line, sizeof line, "action %d", (int)action);
  say(line);
}

static void on_begin(GtkWidget* widget, GdkDragContext* context, gpointer data) {
  (void)widget;
  (void)data;
  g_signal_connect(context, "action-changed", G_CALLBACK(on_action_changed), NULL);
  say("begin");
}

static void on_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* selection,
                        guint info, guint time, gpointer data) {
  (void)widget;
  (void)context;
  (void)info;
  (void)time;
  (void)data;
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         (const guchar*)uri_list->str, (gint)uri_list->len);
  say("sent");
}

static void on_end(GtkWidget* widget, GdkDragContext* context, gpointer data) {
  (void)widget;
  (void)context;
  (void)data;
  say("end");
}

static gboolean on_map(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)widget;
  (void)event;
  (void)data;
  say("mapped");
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 4) {
    fprintf(stderr, "usage: %s X Y URI...\n", argv[0]);
    return 2;
  }
  uri_list = g_string_new(NULL);
  for (int i = 3; i < argc; ++i) {
    g_string_append(uri_list, argv[i]);
    g_string_append(uri_list, "\r\n");
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 120);
  gtk_window_move(GTK_WINDOW(window), atoi(argv[1]), atoi(argv[2]));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry target = {(gchar*)"text/uri-list", 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY | GDK_ACTION_MOVE);
  g_signal_connect(box, "drag-begin", G_CALLBACK(on_begin), NULL);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), NULL);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_end), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
