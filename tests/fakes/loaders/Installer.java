package jev.fake;

import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.util.Properties;

// Stands in for a loader's installer: given --installClient DIR it writes the
// version directory and libraries packed into its own JAR under install/,
// as a real installer leaves them, and exits 0 (or fails as told: at once,
// or late, after its JSON and libraries are written). A file
// "fake-installer-hangs" in DIR makes it hang instead, as a stuck one does.
public class Installer {
  public static void main(String[] args) throws Exception {
    if (args.length != 2 || !args[0].equals("--installClient")) {
      System.out.println("usage: --installClient DIR");
      System.exit(2);
    }
    Path root = Paths.get(args[1]);
    Properties p = new Properties();
    try (InputStream in = resource("install/install.properties")) {
      p.load(in);
    }
    String dir = p.getProperty("dir");
    System.out.println("Installing client " + dir + " into " + root);
    // Every run is recorded, with the Java that ran it.
    Files.write(root.resolve("fake-installer-runs.txt"),
        (dir + "\t" + Runtime.version().feature() + "\n").getBytes(StandardCharsets.UTF_8),
        StandardOpenOption.CREATE, StandardOpenOption.APPEND);
    if (Files.exists(root.resolve("fake-installer-hangs"))) Thread.sleep(Long.MAX_VALUE);
    int exit = Integer.parseInt(p.getProperty("exit", "0"));
    boolean late = Boolean.parseBoolean(p.getProperty("late", "false"));
    if (exit != 0 && !late) {
      System.out.println(p.getProperty("message", "failed"));
      System.exit(exit);
    }
    if (!Files.isRegularFile(root.resolve("launcher_profiles.json"))) {
      System.out.println("There is no minecraft launcher profile in " + root);
      System.exit(1);
    }
    String files = new String(resource("install/files.txt").readAllBytes(), StandardCharsets.UTF_8);
    for (String rel : files.split("\n")) {
      if (rel.isEmpty()) continue;
      Path dest = root.resolve("libraries").resolve(rel);
      Files.createDirectories(dest.getParent());
      try (InputStream in = resource("install/libraries/" + rel)) {
        Files.copy(in, dest, StandardCopyOption.REPLACE_EXISTING);
      }
      System.out.println("  library " + rel);
    }
    Path versionDir = root.resolve("versions").resolve(dir);
    Files.createDirectories(versionDir);
    try (InputStream in = resource("install/version.json")) {
      Files.copy(in, versionDir.resolve(dir + ".json"), StandardCopyOption.REPLACE_EXISTING);
    }
    if (exit != 0) {
      System.out.println(p.getProperty("message", "failed"));
      System.exit(exit);
    }
    System.out.println("Successfully installed client into launcher.");
  }

  private static InputStream resource(String name) throws Exception {
    InputStream in = Installer.class.getClassLoader().getResourceAsStream(name);
    if (in == null) throw new IllegalStateException("missing " + name);
    return in;
  }
}
