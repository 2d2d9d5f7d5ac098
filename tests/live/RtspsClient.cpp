// A client that trusts only the CA file it is given: reads rtsps://... with
// GStreamer's rtspsrc over TCP and exits 0 once a picture came, 1 when the
// connection failed (a refused certificate among others), 2 on bad usage.
//
//   live_rtsps_client URL CA_FILE USER PASSWORD
#include <gio/gio.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    gst_init(&argc, &argv);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        "rtspsrc name=src protocols=tcp ! rtph264depay ! appsink name=out", &error);
    GTlsDatabase* database = g_tls_file_database_new(argv[2], &error);
    if (!pipeline || !database) {
        std::fprintf(stderr, "%s\n", error ? error->message : "no pipeline");
        return 2;
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    g_object_set(source, "location", argv[1], "user-id", argv[3], "user-pw", argv[4],
                 "tls-database", database, nullptr);
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // A refused certificate ends the client with an error; it is not waited out.
    GstBus* bus = gst_element_get_bus(pipeline);
    for (int tries = 0; tries < 100; ++tries) {
        if (GstMessage* failure = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            GError* reason = nullptr;
            gst_message_parse_error(failure, &reason, nullptr);
            std::fprintf(stderr, "%s\n", reason ? reason->message : "error");
            std::fflush(stderr);
            _exit(1);
        }
        if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out), GST_SECOND / 5)) {
            gst_sample_unref(sample);
            std::puts("received");
            std::fflush(stdout);
            // Left at once: GIO's TLS threads end on their own time, and a
            // process check of what is left at exit has nothing to say here.
            _exit(0);
        }
    }
    std::fputs("nothing received in 20 s\n", stderr);
    std::fflush(stderr);
    _exit(1);
}
