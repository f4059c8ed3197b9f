/* A session manager for the end-to-end tests, speaking XSMP over ICE with
 * libSM's and libICE's manager side. It prints the SESSION_MANAGER value
 * its clients are to be given as its first line, then one line for each
 * thing a client does:
 *   register "PREVIOUS-ID"      a client registered (with the id it had)
 *   property NAME VALUE...      a property it set (a CARD8 as a number)
 *   saved 1|0                   it is done saving itself (success)
 *   closed                      it closed the connection
 * With --silent it takes every connection and never answers (the kernel's
 * part of a stopped manager is the same: it takes connections).
 * Otherwise it asks each client that registers to save itself at once, as
 * a checkpoint, and takes the id a client brings as its own, as a manager
 * restoring a saved session does.
 * Usage: session_manager [--silent]; ends at SIGTERM or SIGINT. */
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#define MAX_FDS 64

static volatile sig_atomic_t ending = 0;
static void End(int signum) { (void)signum; ending = 1; }

static void Say(const char *format, const char *text) {
  printf(format, text);
  fflush(stdout);
}

static Bool Anyone(char *host) { /* libICE frees the name */
  (void)host;
  return True;
}

static void NoExit(IceConn conn) { (void)conn; } /* not libICE's exit() */

static Status Register(SmsConn conn, SmPointer data, char *previous) {
  (void)data;
  Say("register \"%s\"\n", previous ? previous : "");
  char *id = previous && *previous ? strdup(previous) : SmsGenerateClientID(conn);
  free(previous);
  SmsRegisterClientReply(conn, id);
  free(id);
  SmsSaveYourself(conn, SmSaveLocal, False, SmInteractStyleNone, False);
  return 1;
}

static void Properties(SmsConn conn, SmPointer data, int count, SmProp **props) {
  (void)conn, (void)data;
  for (int i = 0; i < count; ++i) {
    printf("property %s", props[i]->name);
    for (int v = 0; v < props[i]->num_vals; ++v) {
      const SmPropValue *value = &props[i]->vals[v];
      if (!strcmp(props[i]->type, SmCARD8))
        printf(" %d", value->length ? ((unsigned char *)value->value)[0] : -1);
      else
        printf(" %.*s", value->length, (const char *)value->value);
    }
    printf("\n");
    SmFreeProperty(props[i]);
  }
  fflush(stdout);
  free(props);
}

static void Done(SmsConn conn, SmPointer data, Bool success) {
  (void)conn, (void)data;
  Say("saved %s\n", success ? "1" : "0");
}

static void Closed(SmsConn conn, SmPointer data, int count, char **reasons) {
  (void)data;
  SmFreeReasons(count, reasons);
  Say("%s", "closed\n");
  IceConn ice = SmsGetIceConnection(conn);
  SmsCleanUp(conn);
  IceSetShutdownNegotiation(ice, False);
  IceCloseConnection(ice);
}

static void Ignore(SmsConn conn, SmPointer data) { (void)conn, (void)data; }
static void IgnoreInteractDone(SmsConn conn, SmPointer data, Bool cancel) {
  (void)conn, (void)data, (void)cancel;
}
static void IgnoreRequest(SmsConn conn, SmPointer data, int type, Bool shutdown, int style,
                          Bool fast, Bool global) {
  (void)conn, (void)data, (void)type, (void)shutdown, (void)style, (void)fast, (void)global;
}
static void IgnoreInteract(SmsConn conn, SmPointer data, int type) {
  (void)conn, (void)data, (void)type;
}
static void IgnoreDelete(SmsConn conn, SmPointer data, int count, char **names) {
  (void)conn, (void)data;
  for (int i = 0; i < count; ++i) free(names[i]);
  free(names);
}

static Status NewClient(SmsConn conn, SmPointer data, unsigned long *mask, SmsCallbacks *cb,
                        char **failure) {
  (void)conn, (void)data, (void)failure;
  memset(cb, 0, sizeof *cb);
  cb->register_client.callback = Register;
  cb->interact_request.callback = IgnoreInteract;
  cb->interact_done.callback = IgnoreInteractDone;
  cb->save_yourself_request.callback = IgnoreRequest;
  cb->save_yourself_phase2_request.callback = Ignore;
  cb->save_yourself_done.callback = Done;
  cb->close_connection.callback = Closed;
  cb->set_properties.callback = Properties;
  cb->delete_properties.callback = IgnoreDelete;
  cb->get_properties.callback = Ignore;
  *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
          SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
          SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask |
          SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
  return 1;
}

int main(int argc, char *argv[]) {
  const int silent = argc > 1 && !strcmp(argv[1], "--silent");
  char error[256] = "";
  signal(SIGTERM, End);
  signal(SIGINT, End);
  signal(SIGPIPE, SIG_IGN);
  IceSetIOErrorHandler(NoExit);
  if (!SmsInitialize("divediz-tests", "1.0", NewClient, NULL, Anyone, sizeof error, error)) {
    fprintf(stderr, "session_manager: %s\n", error);
    return 1;
  }
  int count = 0;
  IceListenObj *listeners = NULL;
  if (!IceListenForConnections(&count, &listeners, sizeof error, error) || count < 1) {
    fprintf(stderr, "session_manager: %s\n", error);
    return 1;
  }
  for (int i = 0; i < count; ++i) IceSetHostBasedAuthProc(listeners[i], Anyone);
  /* Only the local sockets are named (libICE listens on TCP too). */
  int local = 0;
  for (int i = 0; i < count; ++i) {
    char *id = IceGetListenConnectionString(listeners[i]);
    if (!strncmp(id, "local/", 6) || !strncmp(id, "unix/", 5)) {
      printf("%s%s", local++ ? "," : "", id);
    }
    free(id);
  }
  Say("%s", "\n");

  struct pollfd fds[MAX_FDS];
  IceConn conns[MAX_FDS] = {0};
  int n = count;
  for (int i = 0; i < count; ++i) fds[i] = 
      (struct pollfd){IceGetListenConnectionNumber(listeners[i]), POLLIN, 0};
  while (!ending) {
    if (poll(fds, (nfds_t)n, 200) <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (i < count) {
        if (n == MAX_FDS) continue;
        if (silent) { /* taken, and never a byte back */
          const int fd = accept(fds[i].fd, NULL, NULL);
          if (fd >= 0) fds[n++] = (struct pollfd){fd, 0, 0};
          continue;
        }
        IceAcceptStatus status;
        IceConn ice = IceAcceptConnection(listeners[i], &status);
        if (!ice) continue;
        conns[n] = ice;
        fds[n++] = (struct pollfd){IceConnectionNumber(ice), POLLIN, 0};
        continue;
      }
      if (!conns[i]) continue;
      const IceProcessMessagesStatus status = IceProcessMessages(conns[i], NULL, NULL);
      if (status == IceProcessMessagesIOError) {
        IceSetShutdownNegotiation(conns[i], False);
        IceCloseConnection(conns[i]);
      }
      if (status != IceProcessMessagesSuccess) {
        conns[i] = conns[n - 1], fds[i] = fds[n - 1];
        --n, --i;
      }
    }
  }
  /* libICE leaves its sockets in /tmp/.ICE-unix behind. */
  for (int i = 0; i < count; ++i) {
    char *id = IceGetListenConnectionString(listeners[i]);
    const char *path = strchr(id, ':');
    if (path && path[1] == '/' && !strncmp(id, "unix/", 5)) unlink(path + 1);
    free(id);
  }
  IceFreeListenObjs(count, listeners);
  return 0;
}
